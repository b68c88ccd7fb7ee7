/*
 * Turns a command's words into positionals, valued options and flags, and checks option text as
 * numbers. scanArguments fills an Arguments, whose has, given and last then answer the commands'
 * questions about it. parseNumber and parseInteger throw usage errors, so a bad command line is
 * refused with a message naming the option.
 */
#include "host/cli/arguments.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "host/common/host_error.h"

namespace orvane {

namespace {

// Whole-word, case-sensitive match.
bool contains(const std::vector<std::string>& list, const std::string& word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

bool Arguments::has(const std::string& flag) const { return contains(flags, flag); }

// Walks every entry so that a repeated option keeps its final value: for "--seed 3 --seed 7",
// last("--seed") answers "7". With no entry the fallback comes back unchanged.
std::string Arguments::last(const std::string& option, const std::string& fallback) const {
    std::string answer = fallback;
    for (const auto& [name, value] : values) {
        if (name == option) answer = value;
    }
    return answer;
}

// Tells an option given an empty value ("--plugin=") apart from one never given, which last alone
// cannot do.
bool Arguments::given(const std::string& option) const {
    return std::any_of(values.begin(), values.end(),
                       [&](const auto& entry) { return entry.first == option; });
}

Arguments scanArguments(const std::vector<std::string>& words,
                        const std::vector<std::string>& valueOptions,
                        const std::vector<std::string>& flagOptions) {
    Arguments arguments;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone "-" is shorter than 2, so it is a positional. After "--", every word is a
        // positional, even one that starts with a dash.
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            arguments.positionals.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // For "--seed=7", equals is 6 and name is "--seed". Without '=', npos makes substr take
        // the whole word.
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (contains(valueOptions, name)) {
            if (equals != std::string::npos) {
                arguments.values.emplace_back(name, word.substr(equals + 1));
            } else if (i + 1 < words.size()) {
                arguments.values.emplace_back(name, words[++i]);
            } else {
                throw usageError("option " + name + " needs a value");
            }
        } else if (name == "--help" || name == "-h" || contains(flagOptions, name)) {
            if (equals != std::string::npos) throw usageError("option " + name + " takes no value");
            // "-h" is stored as "--help", so callers test for one name only.
            arguments.flags.push_back(name == "-h" ? "--help" : name);
        } else {
            throw usageError("unknown option '" + word + "'");
        }
    }
    return arguments;
}

double parseNumber(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    // errno is reset above because strtod only sets it on failure. The end check refuses trailing
    // text: "3s" stops at 's'. An empty text needs its own test, since there end equals the text's
    // end. isfinite refuses "inf" and "nan", which strtod accepts.
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
        !std::isfinite(value)) {
        throw usageError(what + ": '" + text + "' is not a number");
    }
    return value;
}

long parseInteger(const std::string& text, long low, long high, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    // Base 10, so "010" is ten. A value beyond long sets ERANGE and fails, just as one outside
    // [low, high] does.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || value < low ||
        value > high) {
        throw usageError(what + ": '" + text + "' is not a whole number from " +
                         std::to_string(low) + " to " + std::to_string(high));
    }
    return value;
}

}  // namespace orvane
