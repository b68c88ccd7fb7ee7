// The one temporary output file a render may have open, removed on every way
// out of the process that can be caught: Ctrl-C, a termination request, a
// hang-up, a timer, a user signal, the file-size limit, a crash of the plug-in,
// or the plug-in calling exit(). Signals the parent set to be ignored (nohup,
// background jobs of a script) stay ignored.
#pragma once

#include <string>

namespace orvane {

// Creates a file from mkstemp's `pattern` (its XXXXXX replaced by the name
// made), remembers it and installs the handlers that remove it. Signals are
// held back from creation to registration, so none finds the file
// unremembered. Answers the descriptor, or -1 with errno set.
int createTemporaryFile(std::string& pattern);
// Forgets it (after it was renamed or removed).
void forgetTemporaryFile();

}  // namespace orvane
