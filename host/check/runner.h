// Runs one conformance check in a child process of its own, so that a
// plug-in that crashes or hangs is reported and the battery goes on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/check/report.h"

namespace orvane::check {

// How a check's child ended.
enum class Ending {
    kVerdict,      // it sent its verdict
    kCrashed,      // a signal ended it before the verdict
    kExited,       // it ended without a verdict and without a signal
    kHung,         // no progress for Limits::stallSeconds
    kTimedOut,     // past Limits::totalSeconds
    kInterrupted,  // orvane got SIGINT or SIGTERM
};

struct Outcome {
    Verdict verdict = Verdict::kFail;
    Ending ending = Ending::kVerdict;
    bool hostFault = false;             // orvane's own code crashed: no verdict on the plug-in
    std::string detail;                 // why it failed or was skipped, or what passed
    std::vector<std::string> warnings;  // noteworthy but not failures
    std::vector<std::string> notes;     // more about the verdict, printed under it
    std::vector<std::string> trail;     // the last steps, the last one last
    double seconds = 0.0;               // how long it ran
    std::vector<long> values;           // what the child sent with sendValue
    long position = 0;                  // the last position it sent, 0 for none
};

struct Limits {
    // A check that sends nothing (no step, no progress) for this long is
    // hung. Checks announce every unit of their work, so the time a check may
    // take grows with its work (parameters, instances) and the plug-in's cost.
    double stallSeconds = 30.0;
    // A check that takes longer than this in all is slow: a warning.
    double slowSeconds = 30.0;
    // When above 0, a hard limit on the whole check (--timeout).
    double totalSeconds = 0.0;
    bool quiet = true;  // the child's stdout and stderr go to /dev/null
};

// Forks; the child runs `body` (which answers the PASS detail, or throws
// Failure or Skip from support.h) and reports through a pipe. The verdict is
// the result line or the child's end, whichever comes first (a helper the
// plug-in forked may keep the pipe open); the child's process group is
// killed afterwards. A child that dies of a signal, ends without a verdict,
// hangs or passes the hard limit fails with that reason and the last step it
// announced.
Outcome runIsolated(const std::function<std::string()>& body, const Limits& limits);

// SIGINT and SIGTERM, while a check runs, go to its child's process group;
// runIsolated then ends the child and answers. The signal that came, or 0.
int interruption();

}  // namespace orvane::check
