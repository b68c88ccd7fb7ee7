// orvane: a command-line host for VST 2 plug-ins, Orvane's above all.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/cli/commands.h"
#include "host/common/host_error.h"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "unknown"
#endif

namespace {

using namespace orvane;

const char kHelp[] =
    "Usage: orvane COMMAND [options]\n"
    "\n"
    "A command-line host for VST 2 plug-ins: renders audio files through Orvane\n"
    "(or any VST 2 effect with 1 or 2 inputs and outputs) and shows what a host\n"
    "sees of it.\n"
    "\n"
    "Commands:\n"
    "  render IN OUT    run an audio file through the plug-in\n"
    "  render --demo    render the built-in demo into orvane-demo.wav\n"
    "  info             show the plug-in's record and parameters\n"
    "  check            run the conformance battery on the plug-in\n"
    "  preset save FILE write the plug-in's state as a .fxp or .fxb preset\n"
    "  help [COMMAND]   show this help, or a command's\n"
    "\n"
    "'orvane COMMAND --help' tells more about each command.\n"
    "Options: -h, --help (this help), --version.\n"
    "\n"
    "Exit status: 0 done, 1 a file or the plug-in failed, 2 the command line is wrong.\n";

struct Command {
    const char* name;
    int (*run)(const Words&);
    const char* help;
};

const Command kCommands[] = {
    {"render", runRender, kRenderHelp},
    {"info", runInfo, kInfoHelp},
    {"check", runCheck, kCheckHelp},
    {"preset", runPreset, kPresetHelp},
};

const Command* findCommand(const std::string& name) {
    for (const Command& command : kCommands) {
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
        std::fputs(kHelp, stderr);
        return kExitUsage;
    }
    const std::string& first = words[0];
    if (first == "--help" || first == "-h") {
        std::fputs(kHelp, stdout);
        return kExitOk;
    }
    if (first == "--version") {
        std::printf("orvane %s\n", ORVANE_VERSION);
        return kExitOk;
    }
    if (first == "help") {
        if (words.size() == 1) {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        const Command* command = findCommand(words[1]);
        if (command == nullptr) {
            std::fprintf(
                stderr,
                "orvane help: unknown command '%s' (commands: render, info, check, preset)\n",
                words[1].c_str());
            return kExitUsage;
        }
        std::fputs(command->help, stdout);
        return kExitOk;
    }
    const Command* command = findCommand(first);
    if (command == nullptr) {
        std::fprintf(stderr,
                     "orvane: unknown command '%s' (commands: render, info, check, preset; see "
                     "orvane --help)\n",
                     first.c_str());
        return kExitUsage;
    }
    try {
        return finishOutput(command->name, command->run(Words(words.begin() + 1, words.end())));
    } catch (const HostError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "orvane %s: %s\n", command->name, error.what());
        return error.code();
    } catch (const std::exception& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "orvane %s: %s\n", command->name, error.what());
        return kExitFailure;
    }
}

}  // namespace

int main(int argc, char** argv) { return finishOutput("", runMain(Words(argv + 1, argv + argc))); }
