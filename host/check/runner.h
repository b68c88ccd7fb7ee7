// Runs one conformance check in a child process of its own with a time
// limit, so that a plug-in that crashes or hangs is reported and the battery
// goes on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/check/report.h"

namespace orvane::check {

struct Outcome {
    Verdict verdict = Verdict::kFail;
    std::string detail;                 // why it failed or was skipped, or what passed
    std::vector<std::string> warnings;  // noteworthy but not failures
};

// Forks; the child runs `body` (which answers the PASS detail, or throws
// Failure or Skip from support.h) and reports through a pipe. A child
// that dies of a signal, exits without a verdict, or outlives `seconds`
// (then killed) fails with that reason and the last step it announced. With
// `quiet`, the child's stdout and stderr go to /dev/null.
Outcome runIsolated(const std::function<std::string()>& body, double seconds, bool quiet);

}  // namespace orvane::check
