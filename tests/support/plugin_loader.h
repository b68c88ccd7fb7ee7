// Opens a built plug-in library and finds its entry, as a host does: dlopen
// and dlsym, or LoadLibrary and GetProcAddress on Windows. Plain C++
// (no test framework), so that the benchmarks load the plug-in the same way
// the tests do.
//
// Kept apart from the orvane tool's loader in host/ on purpose, and sharing
// no code with it: the end-to-end tests compare what the tool writes with what
// this loader gets from the same plug-in, so a fault in either loader shows
// instead of cancelling out.
#pragma once

#include <string>

#include "framework/vst2_abi.h"

namespace testhost {

// Opens the library at `path` and answers the address of its export `name`
// (a function or, as CLAP's `clap_entry`, a data object), or null with the
// reason in `error`. The library stays loaded until the program ends.
void* openPluginExport(const char* path, const char* name, std::string& error);

// The plug-in file a suite tests: `built` (the file this build made) unless
// the environment variable `variable` names another copy, such as one an
// installer put in place (ORVANE_TEST_VST2 for the VST 2 library,
// ORVANE_TEST_CLAP for the CLAP plug-in). The answer lives until the program
// ends.
const char* testedPlugin(const char* variable, const char* built);

// The VST 2 entry: the export `main`, as openPluginExport finds it.
PluginEntryProc openPluginEntry(const char* path, std::string& error);

}  // namespace testhost
