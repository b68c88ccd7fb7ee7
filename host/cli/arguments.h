// Command-line scanning shared by the commands: options in any position,
// `--name VALUE` or `--name=VALUE`, `--` ending the options.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orvane {

struct Arguments {
    std::vector<std::string> positionals;
    // Options that take a value, in command-line order (repeatable).
    std::vector<std::pair<std::string, std::string>> values;
    // Options without a value that were given.
    std::vector<std::string> flags;

    bool has(const std::string& flag) const;
    // The last value given for `option`, or `fallback`.
    std::string last(const std::string& option, const std::string& fallback = "") const;
    bool given(const std::string& option) const;
};

// Throws a usage HostError for an unknown option or a missing value. Every
// command accepts --help as a flag.
Arguments scanArguments(const std::vector<std::string>& words,
                        const std::vector<std::string>& valueOptions,
                        const std::vector<std::string>& flagOptions);

// The whole of `text` as a finite number, or a usage HostError naming `what`.
double parseNumber(const std::string& text, const std::string& what);
// The whole of `text` as an integer in [low, high], or a usage HostError.
long parseInteger(const std::string& text, long low, long high, const std::string& what);

}  // namespace orvane
