// Random host sessions (`orvane check --fuzz SECONDS`): sequences of calls
// drawn from a seed (instances opened and closed in any order, the setup in
// any order, parameter values, programs, texts, block sizes, in place or
// not), each run in a child process of its own. A failing session is cut
// down to the shortest sequence of calls found that still fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/check/runner.h"

namespace orvane::check {

struct FuzzFailure {
    uint32_t seed = 0;
    Outcome outcome;                    // of the whole session
    std::vector<std::string> shortest;  // the calls of the shortest failing sequence
};

struct FuzzResult {
    int sessions = 0;
    uint32_t firstSeed = 0;
    std::vector<FuzzFailure> failures;
};

// Runs sessions with seeds from `firstSeed` on until `seconds` have passed
// (at least one), stopping at the first failure. `strict` draws the calls
// hostile hosts make too.
FuzzResult fuzz(const std::string& path, uint32_t firstSeed, double seconds, bool strict,
                const Limits& limits);

}  // namespace orvane::check
