// orvane preset save FILE [options]

#include <cstdio>

#include "host/cli/arguments.h"
#include "host/cli/commands.h"
#include "host/cli/plugin_options.h"
#include "host/common/host_error.h"
#include "host/plugin/plugin.h"
#include "host/plugin/plugin_path.h"
#include "host/plugin/presets.h"

namespace orvane {

const char kPresetHelp[] =
    "Usage: orvane preset save FILE [options]\n"
    "\n"
    "Writes the state of a fresh instance of the plug-in (Orvane unless --plugin\n"
    "says otherwise), after the options below, as a preset file that any VST 2\n"
    "host loads: a program (.fxp) unless FILE ends in .fxb, then a bank of all\n"
    "the plug-in's programs. Plug-ins that keep their state in chunks are saved\n"
    "as a chunk, the others as parameter values.\n"
    "\n"
    "Options:\n"
    "  --plugin PATH       the VST 2 plug-in (default: the Orvane.so built or\n"
    "                      installed with orvane)\n"
    "  --preset FILE       start from this .fxp or .fxb (with --program N)\n"
    "  --program N         the program of the bank, or of the plug-in, to start from\n"
    "  --set NAME=VALUE    set a parameter: VALUE from 0 to 1, or the text the\n"
    "                      plug-in shows (e.g. feedback=50%). Repeatable.\n"
    "  -h, --help          show this help\n"
    "\n"
    "Example: orvane preset save deep.fxp --set feedback=0.8 --set max=0.9\n"
    "         orvane render in.wav out.wav --preset deep.fxp\n"
    "\n"
    "Exit status: 0 done, 1 a file or the plug-in failed, 2 the command line is wrong.\n";

namespace {

struct PresetOptions {
    bool help = false;
    std::string path;  // the preset file to write
    PluginOptions plugin;
};

PresetOptions readPresetOptions(const Words& words) {
    // --automate is not among the scanned options, and only the --set settings are applied below.
    const Arguments arguments =
        scanArguments(words, {"--plugin", "--preset", "--program", "--set"}, {});
    PresetOptions options;
    options.help = arguments.has("--help");
    // Help is answered before the action and file are checked.
    if (options.help) return options;
    const auto& positionals = arguments.positionals;
    // The first positional must be the action "save".
    if (positionals.empty() || positionals[0] != "save") {
        throw usageError(positionals.empty()
                             ? "needs an action: orvane preset save FILE"
                             : "unknown action '" + positionals[0] + "' (the action is save)");
    }
    // Exactly one word must follow "save"; "save a b" reports that it got 2.
    if (positionals.size() != 2) {
        throw usageError("preset save takes one file, got " +
                         std::to_string(positionals.size() - 1));
    }
    options.path = positionals[1];
    options.plugin = readPluginOptions(arguments);
    return options;
}

int savePresetFile(const PresetOptions& options) {
    // The library is declared first, so it outlives the instance that uses it.
    const PluginLibrary library(pluginPathFrom(options.plugin.pluginPath));
    PluginInstance plugin(library);
    // The preset or program is applied first, so --set values then override it.
    applyPresetOptions(plugin, options.plugin);
    // Only the settings are used; readParameterValues still parses every parameter option against
    // the plug-in.
    for (const ParameterSetting& setting : readParameterValues(plugin, options.plugin).settings) {
        plugin.setParameter(setting.index, setting.value);
    }
    savePreset(plugin, options.path);
    plugin.close();
    return kExitOk;
}

}  // namespace

int runPreset(const Words& words) {
    return runCommand(words, readPresetOptions, savePresetFile, kPresetHelp);
}

}  // namespace orvane
