/*
 * Waits for child processes through waitpid, retrying when a signal interrupts the wait.
 * describeSignal names a signal by number, strsignal's description and optionally its SIG
 * abbreviation.
 */
#include "host/common/child_process.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace orvane {

pid_t waitForChild(pid_t pid, int& status) {
    for (;;) {
        const pid_t ended = waitpid(pid, &status, 0);
        // Only EINTR retries; any other failure returns -1 with errno kept.
        if (ended >= 0 || errno != EINTR) return ended;
    }
}

std::string describeSignal(int signalNumber, SignalWords words) {
    std::string name;
    if (words == SignalWords::kNameAndDescription) {
        // A null abbreviation (a number with no name) becomes "SIG?".
        const char* abbreviation = sigabbrev_np(signalNumber);
        name = std::string("SIG") + (abbreviation != nullptr ? abbreviation : "?") + ", ";
    }
    return "signal " + std::to_string(signalNumber) + " (" + name + strsignal(signalNumber) + ")";
}

}  // namespace orvane
