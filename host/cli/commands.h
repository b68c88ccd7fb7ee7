// The tool's commands. Each takes the words after its name, prints its
// results on stdout, and answers an exit status; problems are thrown as
// HostError, which main prints on one line of stderr.
#pragma once

#include <string>
#include <vector>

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

}  // namespace orvane
