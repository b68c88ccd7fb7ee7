// The tool's commands. Each takes the words after its name, prints its
// results on stdout, and answers an exit status; problems are thrown as
// HostError, which main prints on one line of stderr.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/common/host_error.h"

namespace orvane {

using Words = std::vector<std::string>;

int runRender(const Words& words);
int runInfo(const Words& words);
int runCheck(const Words& words);
int runPreset(const Words& words);

extern const char kRenderHelp[];
extern const char kInfoHelp[];
extern const char kCheckHelp[];
extern const char kPresetHelp[];

// A command's way from words to work: its options read once by `read`
// (whose struct has a `help` flag), then its help printed when asked for,
// else `run` given the options.
template <typename Options>
int runCommand(const Words& words, Options (*read)(const Words&), int (*run)(const Options&),
               const char* help) {
    const Options options = read(words);
    if (options.help) {
        std::fputs(help, stdout);
        return kExitOk;
    }
    return run(options);
}

}  // namespace orvane
