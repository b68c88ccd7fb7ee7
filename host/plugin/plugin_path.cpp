/*
 * Chooses the plug-in file a command loads. An explicit --plugin value is returned unchanged.
 * Otherwise a fixed list of candidate paths, built around the running executable's folder, is
 * tried in order, and the first regular file found wins. That file is resolved to an absolute path
 * when realpath succeeds, and when no candidate exists the error lists every path tried.
 */
#include "host/plugin/plugin_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/common/host_error.h"

// Set by CMake: the installed plug-in relative to the installed executable,
// and where the build put the plug-in.
#ifndef ORVANE_INSTALLED_PLUGIN_RELATIVE
#define ORVANE_INSTALLED_PLUGIN_RELATIVE "../lib/vst/Orvane.so"
#endif
#ifndef ORVANE_BUILT_PLUGIN_PATH
// An empty built path adds no candidate; defaultPluginPath tests its first character before using
// it.
#define ORVANE_BUILT_PLUGIN_PATH ""
#endif

namespace orvane {

namespace {

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is kept free for the one added below; a failed or
    // empty read falls back to the current folder.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    path[length] = '\0';
    std::string folder(path);
    // "/opt/x/bin/orvane" gives "/opt/x/bin"; a path without a slash gives ".".
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? "." : folder.substr(0, slash);
}

bool isFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts, while directories and
    // missing paths do not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string defaultPluginPath() {
    const std::string folder = executableFolder();
    std::vector<std::string> candidates = {
        folder + "/Orvane.so",
        folder + "/" + ORVANE_INSTALLED_PLUGIN_RELATIVE,
        folder + "/../Orvane.so",
    };
    if (*ORVANE_BUILT_PLUGIN_PATH != '\0') candidates.emplace_back(ORVANE_BUILT_PLUGIN_PATH);
    for (const std::string& candidate : candidates) {
        if (!isFile(candidate)) continue;
        char resolved[PATH_MAX];
        // If realpath fails, the unresolved candidate is returned instead; later candidates are
        // never looked at once one exists.
        return realpath(candidate.c_str(), resolved) != nullptr ? std::string(resolved) : candidate;
    }
    // Every candidate goes into the message, joined by ", ", none of them having existed.
    std::string looked;
    for (const std::string& candidate : candidates)
        looked += (looked.empty() ? "" : ", ") + candidate;
    throw runtimeError("no Orvane.so found (looked at " + looked +
                       "); give one with --plugin PATH");
}

std::string pluginPathFrom(const std::string& option) {
    return option.empty() ? defaultPluginPath() : option;
}

}  // namespace orvane
