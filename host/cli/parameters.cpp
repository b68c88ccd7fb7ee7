/*
 * Turns the --set and --automate texts into parameter indices and values, checked against a loaded
 * plug-in. findParameter resolves a key as an index or as a case-insensitive match on the names
 * from effGetParamName, and each parser calls it. parseSetting takes a number in [0, 1] or else
 * hands the text to the plug-in through effString2Parameter and reads the value back.
 * parseAutomation and readAutomationFile build Automation point lists with non-decreasing times.
 * printParameterTable shows the same queries as an aligned table.
 */
#include "host/cli/parameters.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "host/cli/arguments.h"
#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/io/json_reader.h"

namespace orvane {

namespace {

// Reads the whole file as bytes; on a failed open, errno gives the reason in the message.
std::string textOfFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw runtimeError("--automate: cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool allDigits(const std::string& text) {
    // An empty key is not an index, so it goes to the name search instead of meaning parameter 0.
    if (text.empty()) return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

float parseValue(const std::string& text, const std::string& what) {
    const double value = parseNumber(text, what);
    // The bounds are inclusive: 0 and 1 pass, while 1.0001 or -0 written as a negative number
    // below zero fails.
    if (value < 0.0 || value > 1.0) {
        throw usageError(what + ": " + text + " is outside the parameter range 0 to 1");
    }
    return static_cast<float>(value);
}

// Splits "NAME=REST" at its last '=' (names may contain '=' only before it).
std::pair<std::string, std::string> splitAssignment(const std::string& text,
                                                    const std::string& option,
                                                    const std::string& shape) {
    // Using the last '=' turns "a=b=0.5" into name "a=b" and value "0.5". A leading '=' means an
    // empty name and is rejected. An empty value after the '=' is left for the caller.
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        throw usageError(option + " '" + text + "': expected " + shape);
    }
    return {text.substr(0, equals), text.substr(equals + 1)};
}

}  // namespace

int32_t findParameter(PluginInstance& plugin, const std::string& key, const std::string& option) {
    const int32_t count = plugin.numParams();
    if (allDigits(key)) {
        // Keys of more than nine digits skip std::stol and count as out of range, so "12345678901"
        // gives the index error instead of overflowing.
        const long index = key.size() > 9 ? count : std::stol(key);
        if (index >= count) {
            throw usageError(option + ": no parameter with index " + key + " (the plug-in has " +
                             std::to_string(count) + ", numbered from 0)");
        }
        return static_cast<int32_t>(index);
    }
    // Only the key is trimmed here; the plug-in's names are lowercased and compared as reported.
    const std::string wanted = lowercase(trim(key));
    int32_t found = -1;
    std::string names;
    for (int32_t i = 0; i < count; ++i) {
        const std::string name = lowercase(plugin.text(effGetParamName, i));
        // The error message lists at most the first 40 names and adds ", ..." when there are more.
        if (i < 40) names += (names.empty() ? "" : ", ") + name;
        if (name != wanted) continue;
        // A second exact match throws at once, naming the first two indices that collide.
        if (found >= 0) {
            throw usageError(option + ": parameter name '" + key + "' is ambiguous (indices " +
                             std::to_string(found) + " and " + std::to_string(i) +
                             "); give the index");
        }
        found = i;
    }
    if (found < 0) {
        throw usageError(option + ": unknown parameter '" + key + "' (the plug-in has: " + names +
                         (count > 40 ? ", ..." : "") + ")");
    }
    return found;
}

ParameterSetting parseSetting(PluginInstance& plugin, const std::string& text) {
    const auto [key, value] = splitAssignment(text, "--set", "NAME=VALUE");
    const int32_t index = findParameter(plugin, key, "--set");
    const std::string what = "--set " + key;
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    // The number counts only when strtod used up the whole text, so "0.5x" or "50%" falls through
    // to the plug-in.
    const bool isNumber = !value.empty() && end == value.c_str() + value.size();
    // An in-range number is parsed again by parseValue so the float conversion matches the other
    // paths.
    if (isNumber && number >= 0.0 && number <= 1.0) return {index, parseValue(value, what)};
    // Anything else is the text the plug-in shows, which only the plug-in can
    // read back: it parses the text and stores the value, which is then read.
    std::string copy = value;
    if (plugin.dispatch(effString2Parameter, index, 0, copy.data()) == 0) {
        // A result of 0 means the plug-in did not take the text. For a number that was only out of
        // range, parseValue throws its clearer range message first.
        if (isNumber) parseValue(value, what);  // says it is out of range
        throw usageError(what + ": '" + value +
                         "' is not a number from 0 to 1, and the plug-in does not read "
                         "parameter texts (effString2Parameter)");
    }
    // The plug-in stored the parsed value itself, so reading it back is the only way to learn it.
    const float parsed = plugin.getParameter(index);
    // Written as a negated range test so that NaN is rejected too.
    if (!(parsed >= 0.0f && parsed <= 1.0f)) {
        throw usageError(what + ": the plug-in read '" + value + "' as " + format("%g", parsed) +
                         ", outside 0 to 1");
    }
    return {index, parsed};
}

Automation parseAutomation(PluginInstance& plugin, const std::string& text) {
    const auto [key, list] = splitAssignment(text, "--automate", "NAME=T:V,T:V,...");
    const std::string what = "--automate " + key;
    Automation automation;
    size_t start = 0;
    // Using <= means an empty list or a trailing comma yields an empty point that fails the colon
    // check. For "0:0,1:1", the points are "0:0" (comma at 3) and "1:1" (comma clamped to 7), then
    // start becomes 8 and the loop stops.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string point = list.substr(start, comma - start);
        const size_t colon = point.find(':');
        if (colon == std::string::npos) {
            throw usageError(what + ": point '" + point + "' is not TIME:VALUE");
        }
        const double time = parseNumber(point.substr(0, colon), what + " time");
        if (time < 0.0)
            throw usageError(what + ": time " + point.substr(0, colon) + " is negative");
        // Equal times are allowed, so two points at one time make a jump.
        if (!automation.points.empty() && time < automation.points.back().first) {
            throw usageError(what + ": times must not decrease (" + point + ")");
        }
        automation.points.emplace_back(time, parseValue(point.substr(colon + 1), what));
        start = comma + 1;
    }
    // The name is resolved after the points, so a malformed list is reported before an unknown
    // parameter.
    automation.index = findParameter(plugin, key, "--automate");
    return automation;
}

std::vector<Automation> readAutomationFile(PluginInstance& plugin, const std::string& path) {
    const JsonValue document = parseJson(textOfFile(path), "--automate '" + path + "'");
    const std::string where = "--automate '" + path + "'";
    if (document.type != JsonValue::Type::Object) {
        throw runtimeError(where +
                           ": expected an object of parameters, each with a list of keyframes");
    }
    std::vector<Automation> automations;
    for (const auto& [key, keyframes] : document.members) {
        const std::string what = where + ", parameter '" + key + "'";
        // An empty keyframe array is rejected along with non-arrays.
        if (keyframes.type != JsonValue::Type::Array || keyframes.items.empty()) {
            throw runtimeError(what + ": expected a list of keyframes");
        }
        Automation automation;
        automation.index = findParameter(plugin, key, "--automate");
        for (size_t i = 0; i < keyframes.items.size(); ++i) {
            const JsonValue& keyframe = keyframes.items[i];
            const std::string at = what + ", keyframe " + std::to_string(i);
            const JsonValue* time = keyframe.find("time");
            const JsonValue* sample = keyframe.find("sample");
            const JsonValue* value = keyframe.find("value");
            // A keyframe must be an object with exactly two members: "value" and exactly one of
            // "time" or "sample".
            if (keyframe.type != JsonValue::Type::Object ||
                (time == nullptr) == (sample == nullptr) || value == nullptr ||
                keyframe.members.size() != 2) {
                throw runtimeError(at +
                                   ": expected {\"time\": SECONDS, \"value\": V} or "
                                   "{\"sample\": FRAME, \"value\": V}");
            }
            const JsonValue& when = time != nullptr ? *time : *sample;
            // The first keyframe decides whether this parameter counts in frames or seconds; every
            // later one must match it.
            if (i == 0) automation.inFrames = sample != nullptr;
            if (automation.inFrames != (sample != nullptr)) {
                throw runtimeError(at + ": mixes \"time\" and \"sample\" in one parameter");
            }
            if (when.type != JsonValue::Type::Number || when.number < 0.0) {
                throw runtimeError(at + ": the time must be a number from 0 on");
            }
            if (!automation.points.empty() && when.number < automation.points.back().first) {
                throw runtimeError(at + ": times must not decrease");
            }
            if (value->type != JsonValue::Type::Number ||
                !(value->number >= 0.0 && value->number <= 1.0)) {
                throw runtimeError(at + ": the value must be a number from 0 to 1");
            }
            // The first element holds seconds or frames, and inFrames says which.
            automation.points.emplace_back(when.number, static_cast<float>(value->number));
        }
        automations.push_back(std::move(automation));
    }
    return automations;
}

void printParameterTable(PluginInstance& plugin) {
    struct Row {
        std::string index, name, label, value, display;
    };
    // The heading row goes into the width pass, so each column is at least as wide as its heading.
    std::vector<Row> rows = {{"#", "Name", "Label", "Value", "Display"}};
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        rows.push_back({std::to_string(i), plugin.text(effGetParamName, i),
                        plugin.text(effGetParamLabel, i), format("%.6f", plugin.getParameter(i)),
                        plugin.text(effGetParamDisplay, i)});
    }
    size_t widths[4] = {};
    for (const Row& row : rows) {
        widths[0] = std::max(widths[0], row.index.size());
        widths[1] = std::max(widths[1], row.name.size());
        widths[2] = std::max(widths[2], row.label.size());
        widths[3] = std::max(widths[3], row.value.size());
    }
    for (const Row& row : rows) {
        // Index and value are right-aligned and name and label left-aligned; the display text is
        // last and unpadded, so its width is never measured.
        std::printf("%*s  %-*s  %-*s  %*s  %s\n", static_cast<int>(widths[0]), row.index.c_str(),
                    static_cast<int>(widths[1]), row.name.c_str(), static_cast<int>(widths[2]),
                    row.label.c_str(), static_cast<int>(widths[3]), row.value.c_str(),
                    row.display.c_str());
    }
}

}  // namespace orvane
