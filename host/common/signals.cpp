/*
 * Installs, restores and re-raises handlers through sigaction. With kOnce, signals whose
 * disposition is already SIG_IGN are left alone, and SA_RESETHAND returns each signal to its
 * default after one delivery. restoreDefaultSignals resets only signals still held by the given
 * handler, and reraise lets a handler end the process as the signal would have.
 */
#include "host/common/signals.h"

#include <signal.h>

namespace orvane {

void installSignalHandler(const int* signals, size_t count, SignalHandler handler,
                          HandlerRuns runs) {
    for (size_t i = 0; i < count; ++i) {
        struct sigaction previous {};
        // The current disposition is read first, without changing it.
        if (runs == HandlerRuns::kOnce && sigaction(signals[i], nullptr, &previous) == 0 &&
            previous.sa_handler == SIG_IGN) {
            continue;  // nohup and the shell's background jobs ask for these to be ignored
        }
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        // An empty mask and no SA_RESTART: other signals may arrive during the handler, and
        // interrupted calls return EINTR.
        action.sa_flags = runs == HandlerRuns::kOnce ? SA_RESETHAND : 0;
        sigaction(signals[i], &action, nullptr);
    }
}

void restoreDefaultSignals(const int* signals, size_t count, SignalHandler handler) {
    for (size_t i = 0; i < count; ++i) {
        struct sigaction previous {};
        sigaction(signals[i], nullptr, &previous);
        // A signal that now has some other handler or disposition is left as it is.
        if (previous.sa_handler == handler) signal(signals[i], SIG_DFL);
    }
}

void reraise(int signalNumber) {
    // The default must be set again before raising, or the handler would run once more instead of
    // the default action.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace orvane
