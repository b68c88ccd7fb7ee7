// The one temporary output file a render may have open, removed even when
// the process is interrupted (Ctrl-C, a termination request) or the plug-in
// crashes, so that no half-written file is left behind.
#pragma once

#include <string>

namespace orvane {

// Remembers `path` and installs the signal handlers that remove it.
void registerTemporaryFile(const std::string& path);
// Forgets it (after it was renamed or removed).
void forgetTemporaryFile();

}  // namespace orvane
