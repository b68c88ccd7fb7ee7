/*
 * Reads the plug-in setup options in one pass over the scanned arguments and keeps --set and
 * --automate as raw text. They are turned into parameter values only later, by
 * readParameterValues, once a PluginInstance exists to resolve names. applyPresetOptions is meant
 * to run before the settings are applied, so that they override the preset.
 */
#include "host/cli/plugin_options.h"

#include "host/cli/parameters.h"

namespace orvane {

PluginOptions readPluginOptions(const Arguments& arguments) {
    PluginOptions options;
    options.pluginPath = arguments.last("--plugin");
    if (arguments.given("--preset")) options.preset = arguments.last("--preset");
    if (arguments.given("--program")) {
        // parseInteger bounds --program to 0 through 2^20 inclusive.
        options.program =
            static_cast<int>(parseInteger(arguments.last("--program"), 0, 1 << 20, "--program"));
    }
    // Walking all values keeps --set and --automate in the order they were given.
    for (const auto& [option, value] : arguments.values) {
        if (option == "--set") {
            options.parameters.push_back({PluginOptions::ParameterOption::Kind::Set, value});
        } else if (option == "--automate") {
            options.parameters.push_back({PluginOptions::ParameterOption::Kind::Automate, value});
        }
    }
    return options;
}

void applyPresetOptions(PluginInstance& plugin, const PluginOptions& options) {
    if (options.preset) {
        loadPreset(plugin, *options.preset, options.program);
    } else if (options.program != kBankCurrentProgram) {
        selectProgram(plugin, options.program);
    }
}

ParameterValues readParameterValues(PluginInstance& plugin, const PluginOptions& options) {
    ParameterValues values;
    for (const PluginOptions::ParameterOption& option : options.parameters) {
        if (option.kind == PluginOptions::ParameterOption::Kind::Set) {
            values.settings.push_back(parseSetting(plugin, option.text));
        } else if (option.text.find('=') == std::string::npos) {
            for (Automation& automation : readAutomationFile(plugin, option.text)) {
                values.automations.push_back(std::move(automation));
            }
        } else {
            values.automations.push_back(parseAutomation(plugin, option.text));
        }
    }
    return values;
}

}  // namespace orvane
