// What the randomised comparisons with the reference arithmetic draw their
// settings and signals from, so that the plug-in through its record and each
// variant of the sample loop are tried on the same kinds of input. Plain C++.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "flanger/flanger_parameter_index.h"

namespace reference {

// What one trial draws its settings from.
enum class Regime {
    kOrdinary,    // values in [0, 1]
    kNearWrite,   // Min and Max within a few samples of the write position
    kOutOfRange,  // values well outside [0, 1], huge and infinite included
};

constexpr Regime kRegimes[] = {Regime::kOrdinary, Regime::kNearWrite, Regime::kOutOfRange};

inline float drawSetting(std::mt19937& random, Regime regime, int index) {
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    const float inf = std::numeric_limits<float>::infinity();
    switch (regime) {
        case Regime::kNearWrite:
            // 0.01 × 512 = 5.12 samples: reads straddle the four samples
            // written in one vector step, and reach ahead of the write position.
            if (index == flanger::kMin || index == flanger::kMax) return uniform(-0.004f, 0.012f);
            if (index == flanger::kRate) return uniform(0.0f, 1.0f);
            break;
        case Regime::kOutOfRange: {
            const float extremes[] = {1e30f,    -1e30f, inf,  -inf,   3.4e38f,
                                      40000.0f, -7.5f,  2.0f, 1e-40f, -0.0f};
            if (random() % 3 == 0) return extremes[random() % 10];
            if (random() % 2 == 0) return uniform(-40.0f, 40.0f);
            break;
        }
        case Regime::kOrdinary: break;
    }
    return random() % 5 == 0 ? static_cast<float>(random() % 3) * 0.5f : uniform(0.0f, 1.0f);
}

// A value for every parameter, indexed by flanger::Parameter; apply them in
// index order.
inline std::array<float, flanger::kNumParams> drawSettings(std::mt19937& random, Regime regime) {
    std::array<float, flanger::kNumParams> values;
    for (int index = 0; index < flanger::kNumParams; ++index) {
        values[index] = drawSetting(random, regime, index);
    }
    // Feedback at -1 divides by zero: the normaliser is infinite and every
    // line value is silenced; keep a few.
    if (values[flanger::kFeedback] == -1.0f) values[flanger::kFeedback] = 0.5f;
    return values;
}

// Noise, sparse impulses, extreme and non-finite values, or silence.
inline std::vector<float> drawSignal(std::mt19937& random, std::size_t length) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> signal(length, 0.0f);
    switch (random() % 4) {
        case 0: {  // noise in [-1, 1)
            std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
            for (float& value : signal) value = sample(random);
            break;
        }
        case 1:  // sparse impulses: with feedback, tails decay through subnormals
            for (std::size_t i = 0; i < length; i += 1 + random() % 3000) signal[i] = 1.0f;
            break;
        case 2: {  // tiny and huge values, and now and then one that is not finite
            const float values[] = {1e-39f, -3e-42f, 1e-45f, 3e38f, -2e38f, 1.0f, nan, inf};
            for (float& value : signal) value = random() % 7 == 0 ? values[random() % 8] : 0.0f;
            break;
        }
        default: break;  // silence
    }
    return signal;
}

}  // namespace reference
