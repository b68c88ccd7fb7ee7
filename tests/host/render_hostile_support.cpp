/*
 * Decides whether the tests that need root can run here, and waits for files to appear. Each probe
 * forks a child that tries the privileged step and reports through its exit status, so the test
 * process keeps its own user and mounts. waitForEntry polls the folder's listing every 10 ms until
 * a name contains the part or the deadline passes.
 */
#include "tests/host/render_hostile_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace endtoend {

bool canRunUnprivileged() {
    // Only root can switch to the user nobody, so any other user gets false at once.
    if (geteuid() != 0) return false;
    // The user nobody must also reach orvane and the plug-in beside it: a
    // build inside a private folder (root's home, say) is out of its reach.
    const pid_t child = fork();
    if (child == 0) {
        // Groups, then group, then user: once setuid drops root, the process could no longer
        // change the other two.
        const bool reaches = setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                             setuid(kNobody) == 0 && access(ORVANE_EXECUTABLE, X_OK) == 0 &&
                             access(ORVANE_PLUGIN_PATH, R_OK) == 0;
        _exit(reaches ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool canMountSmallDisk() {
    const ScratchFolder folder;
    const pid_t child = fork();
    if (child == 0) _exit(mountSmallDisk(folder.path(), 65536) ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool waitForEntry(const ScratchFolder& folder, const std::string& part, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : folder.entries()) {
            if (name.find(part) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace endtoend
