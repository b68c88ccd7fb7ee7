// orvane info [--plugin PATH]

#include <cstdio>

#include "host/cli/arguments.h"
#include "host/cli/commands.h"
#include "host/cli/json_report.h"
#include "host/cli/parameters.h"
#include "host/common/host_error.h"
#include "host/common/text.h"
#include "host/plugin/plugin.h"
#include "host/plugin/plugin_path.h"
#include "host/plugin/vst2_host.h"

namespace orvane {

// A help text not written as literally as this can be checked against by hand; the exit statuses
// listed are the ones runCommand and main return.
const char kInfoHelp[] =
    "Usage: orvane info [--plugin PATH] [--json]\n"
    "\n"
    "Shows what a host sees of a VST 2 plug-in (Orvane unless --plugin says\n"
    "otherwise): the record's fields, the program name, and every parameter with\n"
    "its index, name, unit label, value and display text.\n"
    "\n"
    "Options:\n"
    "  --plugin PATH   the VST 2 plug-in (default: the Orvane.so built or\n"
    "                  installed with orvane)\n"
    "  --json          print it all as one JSON object\n"
    "  -h, --help      show this help\n"
    "\n"
    "Exit status: 0 done, 1 the plug-in could not be loaded, 2 the command line is wrong.\n";

namespace {

struct InfoOptions {
    bool help = false;
    std::string pluginPath;  // --plugin as given; empty: the default plug-in
    bool json = false;
};

InfoOptions readInfoOptions(const Words& words) {
    // --plugin is scanned as an option that takes a value and --json as a bare flag.
    const Arguments arguments = scanArguments(words, {"--plugin"}, {"--json"});
    InfoOptions options;
    options.help = arguments.has("--help");
    // Returning at --help skips the positional check, so help is printed even when other words are
    // wrong.
    if (options.help) return options;
    // Any positional word is an error; only the first is named.
    if (!arguments.positionals.empty()) {
        throw usageError("unexpected argument '" + arguments.positionals[0] +
                         "' (the plug-in is given with --plugin PATH)");
    }
    options.pluginPath = arguments.last("--plugin");
    options.json = arguments.has("--json");
    return options;
}

int showInfo(const InfoOptions& options) {
    // The library is declared before the instance, so it is destroyed after it and outlives it.
    const PluginLibrary library(pluginPathFrom(options.pluginPath));
    PluginInstance plugin(library);
    const AEffect* record = plugin.record();
    if (options.json) {
        std::fputs(infoReportJson(plugin, library).c_str(), stdout);
        // The plug-in is closed on the JSON path as well as after the table.
        plugin.close();
        return kExitOk;
    }

    std::printf("Plug-in        %s\n", library.path().c_str());
    std::printf("Entry          %s\n", library.entryName());
    std::printf("Magic          %s\n", fourCharacters(record->magic).c_str());
    std::printf("Unique ID      %s (0x%08x)\n", fourCharacters(record->uniqueID).c_str(),
                static_cast<unsigned>(record->uniqueID));
    std::printf("Version        %d\n", record->version);
    // Texts the plug-in leaves empty are not printed at all.
    for (const auto& [opcode, label] : {std::pair{effGetEffectName, "Effect name    "},
                                        std::pair{effGetVendorString, "Vendor         "},
                                        std::pair{effGetProductString, "Product        "}}) {
        const std::string text = plugin.text(opcode);
        if (!text.empty()) std::printf("%s%s\n", label, text.c_str());
    }
    std::printf("Programs       %d\n", record->numPrograms);
    std::printf("Parameters     %d\n", record->numParams);
    std::printf("Inputs         %d\n", record->numInputs);
    std::printf("Outputs        %d\n", record->numOutputs);
    std::printf("Flags          %s (0x%x)\n", flagNames(record->flags).c_str(),
                static_cast<unsigned>(record->flags));
    std::printf("Initial delay  %d samples\n", record->initialDelay);
    // The program name is printed even when empty, unlike the three texts above.
    std::printf("Program name   %s\n", plugin.text(effGetProgramName).c_str());

    std::printf("\n");
    printParameterTable(plugin);
    plugin.close();
    return kExitOk;
}

}  // namespace

int runInfo(const Words& words) { return runCommand(words, readInfoOptions, showInfo, kInfoHelp); }

}  // namespace orvane
