/*
 * Builds stereo test signals and checks them: noise draws seeded uniform samples, silence fills
 * both channels with zeros, allFinite scans both channels for NaN or infinity, and sameBits
 * compares two signals channel by channel as raw float bits. sameBits returns a gtest assertion
 * result that names the first channel and sample that differ.
 */
#include "tests/stereo_signal.h"

#include <cmath>
#include <cstring>
#include <random>

namespace stereo {

Stereo noise(std::size_t frames, std::uint32_t seed) {
    // The generator is seeded once and draws left then right for each frame, so the same seed and
    // frame count always give the same signal; changing the draw order would change every value.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    Stereo signal{Signal(frames), Signal(frames)};
    for (std::size_t i = 0; i < frames; ++i) {
        signal.left[i] = sample(random);
        signal.right[i] = sample(random);
    }
    return signal;
}

Stereo silence(std::size_t frames) { return Stereo{Signal(frames, 0.0f), Signal(frames, 0.0f)}; }

bool allFinite(const Stereo& signal) {
    for (const Signal* channel : {&signal.left, &signal.right}) {
        for (float sample : *channel) {
            if (!std::isfinite(sample)) return false;
        }
    }
    return true;
}

testing::AssertionResult sameBits(const Stereo& expected, const Stereo& actual) {
    const Signal* expectedChannels[2] = {&expected.left, &expected.right};
    const Signal* actualChannels[2] = {&actual.left, &actual.right};
    for (int channel = 0; channel < 2; ++channel) {
        const Signal& e = *expectedChannels[channel];
        const Signal& a = *actualChannels[channel];
        // Sizes are compared first so the sample loop never reads past the end of the shorter
        // channel.
        if (e.size() != a.size()) {
            return testing::AssertionFailure()
                   << "channel " << channel << ": " << a.size() << " samples, expected " << e.size();
        }
        for (std::size_t i = 0; i < e.size(); ++i) {
            // Comparing bytes rather than using == makes 0.0f and -0.0f differ and lets a NaN
            // match an identical NaN.
            if (std::memcmp(&e[i], &a[i], sizeof(float)) != 0) {
                return testing::AssertionFailure() << "channel " << channel << ", sample " << i
                                                   << ": expected " << e[i] << ", got " << a[i];
            }
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace stereo
