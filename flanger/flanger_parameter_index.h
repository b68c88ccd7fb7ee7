// The six parameters as hosts number them, and the value each starts at in a
// new instance. Every face of the effect (the VST 2 record, other plug-in
// formats, tests, benchmarks, the fuzzer) spells the indices through here.
#pragma once

#include <cstdint>

namespace flanger {

enum Parameter : std::int32_t { kRate, kMin, kMax, kSwap, kPhase, kFeedback };

constexpr std::int32_t kNumParams = 6;

// Start values, indexed by Parameter, nominally in [0, 1]: a sweep of 0.16
// cycles per second between 15.36 and 112.64 samples back, unswapped, in
// phase, without feedback.
constexpr float kDefaultValues[kNumParams] = {0.04f, 0.03f, 0.22f, 0.0f, 0.0f, 0.0f};

// Swap values strictly above this exchange the outputs' newest entries; the
// display text switches at the same value.
constexpr float kSwapThreshold = 0.5f;

}  // namespace flanger
