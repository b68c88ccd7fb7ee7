// Waiting for the tool's own child processes (a batch's renders, the
// checks run in isolation).
#pragma once

#include <sys/types.h>

#include <string>

namespace orvane {

// Waits until the child `pid` (-1: any child) has ended, going on after a
// signal interrupts the wait; stores its status in `status` and answers its
// pid, or -1 with errno set when there is no such child.
pid_t waitForChild(pid_t pid, int& status);

// How much describeSignal tells: the description alone, or the short name
// too (for reports read by people who look the signal up).
enum class SignalWords { kDescription, kNameAndDescription };

// A signal by number and description, e.g. "signal 11 (Segmentation fault)",
// or with kNameAndDescription "signal 11 (SIGSEGV, Segmentation fault)".
std::string describeSignal(int signalNumber, SignalWords words = SignalWords::kDescription);

}  // namespace orvane
