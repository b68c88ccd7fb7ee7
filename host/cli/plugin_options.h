// The options that set up the plug-in before a command uses it: --plugin,
// --preset, --program, --set and --automate, read from the command line once.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/plugin/plugin.h"
#include "host/plugin/presets.h"
#include "host/render/automation.h"

namespace orvane {

struct PluginOptions {
    std::string pluginPath;             // --plugin as given; empty: the default plug-in
    std::optional<std::string> preset;  // --preset FILE
    int program = kBankCurrentProgram;  // --program N, in [0, 2^20]
    // --set NAME=VALUE and --automate NAME=T:V,... or FILE, in command-line
    // order; they name parameters, so they are read once the plug-in is loaded.
    struct ParameterOption {
        enum class Kind { Set, Automate } kind;
        std::string text;
    };
    std::vector<ParameterOption> parameters;
};

// Reads the options above from `arguments`; throws a usage HostError for a
// --program that is not a whole number in range.
PluginOptions readPluginOptions(const Arguments& arguments);

// Applies --preset FILE and --program N: the preset (a bank's program N),
// or without a preset the plug-in's own program N.
void applyPresetOptions(PluginInstance& plugin, const PluginOptions& options);

// The --set values and --automate ramps, read against the plug-in's parameters.
struct ParameterValues {
    std::vector<ParameterSetting> settings;
    std::vector<Automation> automations;
};
ParameterValues readParameterValues(PluginInstance& plugin, const PluginOptions& options);

}  // namespace orvane
