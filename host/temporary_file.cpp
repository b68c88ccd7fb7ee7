/*
 * Keeps one path in a fixed buffer. The first registration installs handlers for interrupting and
 * fatal signals; each handler unlinks the path while it is registered, then restores the default
 * action and re-raises the signal.
 */
#include "host/temporary_file.h"

#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace orvane {

namespace {

// Written before the handlers can see it and read only by them.
char gPath[PATH_MAX + 64];
volatile sig_atomic_t gRegistered = 0;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV,
                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};

extern "C" void removeAndReraise(int signalNumber) {
    if (gRegistered) unlink(gPath);  // async-signal-safe
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

void registerTemporaryFile(const std::string& path) {
    // A path too long for the buffer is not taken, and any earlier registration stays in force.
    if (path.size() >= sizeof gPath) return;
    std::memcpy(gPath, path.c_str(), path.size() + 1);
    gRegistered = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signalNumber : kSignals) {
        struct sigaction action {};
        action.sa_handler = removeAndReraise;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signalNumber, &action, nullptr);
    }
}

void forgetTemporaryFile() { gRegistered = 0; }

}  // namespace orvane
