// How long the effect goes on sounding after its input falls silent, for
// the formats whose hosts ask (a VST 3 tail, CLAP's tail extension): one
// figure, computed here only.
#pragma once

#include <cstdint>

namespace formats {

// The answer for a tail that never ends.
constexpr std::uint32_t kInfiniteTail = 0xFFFFFFFFu;

// Samples after the last non-zero input until the output stays below
// -120 dB (10^-6) of that input's peak, for the engine holding Feedback
// `feedback`. Each trip round a delay line takes at most the line length
// (1024 samples) and scales an echo by feedback / (1 + feedback), the line's
// gain: the answer is the line length times the number of trips until that
// gain's power falls below 10^-6 (one trip without feedback; 20 at Feedback 1,
// whose echoes halve per trip). kInfiniteTail for a gain of 1 or more in
// magnitude (Feedback at or below -0.5, which only an unclamped VST 2 value
// reaches), for NaN, and where the count would pass 2^31 - 1 samples, which
// CLAP hosts take as infinite too. The same figure on every platform: only
// multiplications, no library function. [any thread]
std::uint32_t tailSamples(float feedback);

}  // namespace formats
