#include "host/io/temporary_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/common/signals.h"

namespace orvane {

namespace {

// Written before the handlers can see it and read only by them.
char gPath[PATH_MAX + 64];
volatile sig_atomic_t gRegistered = 0;

// Every signal whose default action ends the process.
constexpr int kSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGALRM, SIGUSR1,
                            SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGSEGV, SIGBUS,
                            SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,   SIGSYS};

void removeRegistered() {
    if (gRegistered) unlink(gPath);  // async-signal-safe
    gRegistered = 0;
}

extern "C" void removeAndReraise(int signalNumber) {
    removeRegistered();
    reraise(signalNumber);
}

// A plug-in may call exit() from inside a block; the handlers that exit()
// runs are the last chance to remove the file.
extern "C" void removeAtExit() { removeRegistered(); }

void installHandlers() {
    std::atexit(removeAtExit);
    installSignalHandler(kSignals, removeAndReraise);
}

// Remembers `path` and installs the handlers that remove it.
void registerTemporaryFile(const std::string& path) {
    if (path.size() >= sizeof gPath) return;
    gRegistered = 0;
    std::memcpy(gPath, path.c_str(), path.size() + 1);
    gRegistered = 1;
    static bool installed = false;
    if (installed) return;
    installed = true;
    installHandlers();
}

}  // namespace

int createTemporaryFile(std::string& pattern) {
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
    const int descriptor = mkstemp(pattern.data());
    const int error = errno;
    if (descriptor >= 0) registerTemporaryFile(pattern);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return descriptor;
}

void forgetTemporaryFile() { gRegistered = 0; }

}  // namespace orvane
