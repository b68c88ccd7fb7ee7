// Tells, in a check's child process, a crash of orvane's own code from a
// crash of the plug-in: a fatal signal whose faulting code lies in the orvane
// executable is reported to the parent as a host fault, so the plug-in is not
// blamed.
#pragma once

namespace orvane::check {

// Records where orvane's executable lies, and catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT once:
// the handler judges the first fault, restores the previous handlers and
// lets the signal end the process as it would have.
void watchForHostFaults();

// Reads from a page that may not be read: a fault inside orvane's own code,
// for the tests of the above.
[[noreturn]] void faultInHostCode();

}  // namespace orvane::check
