#include "formats/tail_length.h"

#include <cmath>

#include "flanger/engine_constants.h"

namespace formats {

namespace {

constexpr double kThreshold = 1e-6;  // -120 dB
// Trips beyond this would pass 2^31 - 1 samples at 1024 samples each.
constexpr std::uint32_t kMaxTrips = (std::uint32_t{1} << 31) / flanger::kLineLength - 1;
constexpr int kTripBits = 21;  // kMaxTrips < 2^21

}  // namespace

std::uint32_t tailSamples(float feedback) {
    const double f = feedback;
    if (std::isnan(f) || 1.0 + f <= 0.0) return kInfiniteTail;
    const double gain = std::fabs(f / (1.0 + f));
    if (!(gain < 1.0)) return kInfiniteTail;
    // The most trips `kept` whose gain power stays at or above the threshold,
    // found bit by bit from powers gain^(2^j) made by squaring; the tail ends
    // one trip later.
    double powers[kTripBits];
    powers[0] = gain;
    for (int j = 1; j < kTripBits; ++j) powers[j] = powers[j - 1] * powers[j - 1];
    std::uint32_t kept = 0;
    double power = 1.0;
    for (int j = kTripBits - 1; j >= 0; --j) {
        if (power * powers[j] >= kThreshold) {
            power *= powers[j];
            kept += std::uint32_t{1} << j;
        }
    }
    const std::uint32_t trips = kept + 1;
    if (trips > kMaxTrips) return kInfiniteTail;
    return trips * static_cast<std::uint32_t>(flanger::kLineLength);
}

}  // namespace formats
