// Parameters named on the command line: `--set NAME=VALUE` and
// `--automate NAME=T:V,T:V,...`, where NAME is an index or the name the
// plug-in reports (trimmed, case-insensitive) and values are in [0, 1].
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin.h"

namespace orvane {

// The parameter `key` names: an index in [0, numParams) or a name. Throws a
// usage HostError naming `option` for an unknown or ambiguous one.
int32_t findParameter(PluginInstance& plugin, const std::string& key, const std::string& option);

struct ParameterSetting {
    int32_t index;
    float value;  // in [0, 1]
};

// Parses NAME=VALUE for `--set`.
ParameterSetting parseSetting(PluginInstance& plugin, const std::string& text);

// A parameter ramped linearly between time points; before the first point it
// holds the first value, after the last the last value.
class Automation {
   public:
    int32_t index = 0;
    std::vector<std::pair<double, float>> points;  // (seconds, value), times non-decreasing

    float valueAt(double seconds) const;
};

// Parses NAME=T:V,T:V,... for `--automate`.
Automation parseAutomation(PluginInstance& plugin, const std::string& text);

// Prints every parameter on stdout as the plug-in shows it: index, name,
// unit label, value and display text, one row each under a heading.
void printParameterTable(PluginInstance& plugin);

}  // namespace orvane
