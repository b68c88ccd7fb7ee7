// Parameters named on the command line: `--set NAME=VALUE` and
// `--automate NAME=T:V,T:V,...`, where NAME is an index or the name the
// plug-in reports (trimmed, case-insensitive) and values are in [0, 1].
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin/plugin.h"
#include "host/render/automation.h"

namespace orvane {

// The parameter `key` names: an index in [0, numParams) or a name. Throws a
// usage HostError naming `option` for an unknown or ambiguous one.
int32_t findParameter(PluginInstance& plugin, const std::string& key, const std::string& option);

// Parses NAME=VALUE for `--set`.
ParameterSetting parseSetting(PluginInstance& plugin, const std::string& text);

// Parses NAME=T:V,T:V,... for `--automate`.
Automation parseAutomation(PluginInstance& plugin, const std::string& text);

// Reads a JSON file of keyframes for `--automate FILE`: an object whose
// member names are parameters (index or name), each an array of keyframes
// {"time": SECONDS, "value": V} or {"sample": FRAME, "value": V}, one kind
// per parameter, times non-decreasing, V from 0 to 1. Throws a runtime
// HostError naming the file and the place for a file that cannot be read,
// a usage HostError for an unknown parameter.
std::vector<Automation> readAutomationFile(PluginInstance& plugin, const std::string& path);

// Prints every parameter on stdout as the plug-in shows it: index, name,
// unit label, value and display text, one row each under a heading.
void printParameterTable(PluginInstance& plugin);

}  // namespace orvane
