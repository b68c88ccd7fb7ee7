// Handlers for the signals that end the process, installed the one way the
// tool installs them: a signal the parent set to be ignored (nohup, a
// script's background jobs) stays ignored, and by default a handler runs
// once (SA_RESETHAND), so a second signal takes the default action.
#pragma once

#include <cstddef>

namespace orvane {

using SignalHandler = void (*)(int);

// How a handler is installed. kOnce: not where the signal is ignored, and
// it runs once, then the default action (a handler that cleans up and
// re-raises). kForwarder: everywhere, and for every signal (a handler that
// passes each signal on, such as the check runner to its child's group,
// which SIGINT and SIGTERM have always stopped, even from a background job).
enum class HandlerRuns { kOnce, kForwarder };

// Installs `handler` for each of the `count` signals in `signals` (with
// kOnce, each that is not ignored). [main thread]
void installSignalHandler(const int* signals, size_t count, SignalHandler handler,
                          HandlerRuns runs = HandlerRuns::kOnce);

template <size_t N>
void installSignalHandler(const int (&signals)[N], SignalHandler handler,
                          HandlerRuns runs = HandlerRuns::kOnce) {
    installSignalHandler(signals, N, handler, runs);
}

// Restores the default action of each signal in `signals` whose handler is
// `handler`: for a child that should not run its parent's handlers.
void restoreDefaultSignals(const int* signals, size_t count, SignalHandler handler);

template <size_t N>
void restoreDefaultSignals(const int (&signals)[N], SignalHandler handler) {
    restoreDefaultSignals(signals, N, handler);
}

// Ends the process as `signalNumber` would have ended it: the default
// action back, the signal raised again. Async-signal-safe, for handlers.
void reraise(int signalNumber);

}  // namespace orvane
