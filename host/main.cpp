// orvane: a command-line host for VST 2 plug-ins, Orvane's above all.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cli/commands.h"
#include "host/common/error_report.h"
#include "host/common/host_error.h"
#include "host/common/text.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace {

using namespace orvane;

const char kIntroduction[] =
    "Usage: orvane COMMAND [options]\n"
    "\n"
    "A command-line host for VST 2 plug-ins: renders audio files through Orvane\n"
    "(or any VST 2 effect with 1 or 2 inputs and outputs) and shows what a host\n"
    "sees of it.\n"
    "\n"
    "Commands:\n";

const char kClosing[] =
    "\n"
    "'orvane COMMAND --help' tells more about each command.\n"
    "Options: -h, --help (this help), --version.\n"
    "\n"
    "Exit status: 0 done, 1 a file or the plug-in failed, 2 the command line is wrong.\n";

// One line of the command list: how the command is called and what it does.
struct Synopsis {
    const char* call;
    const char* summary;
};

// The commands: what runs them, their help, and their lines in the list.
struct Command {
    const char* name;
    int (*run)(const Words&);
    const char* help;
    std::vector<Synopsis> synopses;
};

const std::vector<Command>& commands() {
    static const std::vector<Command> table = {
        {"render",
         runRender,
         kRenderHelp,
         {{"render IN OUT", "run an audio file through the plug-in"},
          {"render --demo", "render the built-in demo into orvane-demo.wav"}}},
        {"info", runInfo, kInfoHelp, {{"info", "show the plug-in's record and parameters"}}},
        {"check", runCheck, kCheckHelp, {{"check", "run the conformance battery on the plug-in"}}},
        {"preset",
         runPreset,
         kPresetHelp,
         {{"preset save FILE", "write the plug-in's state as a .fxp or .fxb preset"}}},
    };
    return table;
}

const Synopsis kHelpSynopsis = {"help [COMMAND]", "show this help, or a command's"};

// The tool's help: the introduction, a line per way of calling each command, the closing.
std::string mainHelp() {
    std::string text = kIntroduction;
    const auto line = [&](const Synopsis& synopsis) {
        text += format("  %-16s %s\n", synopsis.call, synopsis.summary);
    };
    for (const Command& command : commands()) {
        for (const Synopsis& synopsis : command.synopses) line(synopsis);
    }
    line(kHelpSynopsis);
    return text + kClosing;
}

// "render, info, check, preset", for the errors that name an unknown command.
std::string commandNames() {
    std::string names;
    for (const Command& command : commands()) {
        names += (names.empty() ? "" : ", ") + std::string(command.name);
    }
    return names;
}

const Command* findCommand(const std::string& name) {
    for (const Command& command : commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

}  // namespace

namespace {

// A report that could not be written is a failure, as any other lost output:
// stdout on a full disk, a closed pipe, /dev/full.
int finishOutput(const char* command, int status) {
    static bool told = false;
    if (told || (std::fflush(stdout) == 0 && !std::ferror(stdout))) return status;
    told = true;
    const int error = errno;
    std::fprintf(stderr, "orvane%s%s: cannot write to standard output: %s\n", *command ? " " : "",
                 command, std::strerror(error != 0 ? error : EIO));
    return status == kExitOk ? static_cast<int>(kExitFailure) : status;
}

int runMain(const Words& words) {
    if (words.empty()) {
        std::fputs(mainHelp().c_str(), stderr);
        return kExitUsage;
    }
    const std::string& first = words[0];
    if (first == "--help" || first == "-h") {
        std::fputs(mainHelp().c_str(), stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("orvane %s\n", ORVANE_VERSION);
        return kExitOk;
    }
    if (first == "help") {
        if (words.size() == 1) {
            std::fputs(mainHelp().c_str(), stdout);
            return kExitOk;
        }
        const Command* command = findCommand(words[1]);
        if (command == nullptr) {
            std::fprintf(stderr, "orvane help: unknown command '%s' (commands: %s)\n",
                         words[1].c_str(), commandNames().c_str());
            return kExitUsage;
        }
        std::fputs(command->help, stdout);
        return kExitOk;
    }
    const Command* command = findCommand(first);
    if (command == nullptr) {
        std::fprintf(stderr, "orvane: unknown command '%s' (commands: %s; see orvane --help)\n",
                     first.c_str(), commandNames().c_str());
        return kExitUsage;
    }
    return reportingErrors("orvane " + std::string(command->name), [&] {
        return finishOutput(command->name, command->run(Words(words.begin() + 1, words.end())));
    });
}

}  // namespace

int main(int argc, char** argv) { return finishOutput("", runMain(Words(argv + 1, argv + argc))); }
