// The tail length hosts are told (VST 3 getTailSamples, CLAP's tail
// extension): after it the engine's output stays below -120 dB of the
// impulse that went in, for any sweep; and it is a whole number of line
// lengths, one per trip round the line.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "flanger/engine_constants.h"
#include "flanger/flanger_effect.h"
#include "formats/tail_length.h"

namespace {

using formats::kInfiniteTail;
using formats::tailSamples;

TEST(TailLength, KnownFigures) {
    struct Case {
        float feedback;
        std::uint32_t samples;
    };
    // Trips until (f / (1 + f))^trips < 10^-6, 1024 samples each.
    const Case cases[] = {
        {0.0f, 1024},       // the delayed copy, once
        {1.0f, 20 * 1024},  // the gain halves per trip: 0.5^20 < 10^-6 <= 0.5^19
        {0.5f, 13 * 1024},  // (1/3)^13 = 6.3e-7 < 10^-6 <= (1/3)^12 = 1.9e-6
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("feedback " + std::to_string(c.feedback));
        EXPECT_EQ(tailSamples(c.feedback), c.samples);
    }
    // Gains of 1 or more, reachable only through unclamped VST 2 values.
    for (float feedback : {-0.5f, -1.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE("feedback " + std::to_string(feedback));
        EXPECT_EQ(tailSamples(feedback), kInfiniteTail);
    }
    // Just above -0.5 the gain is finite but so close to 1 that the tail
    // would pass 2^31 - 1 samples: infinite too.
    EXPECT_EQ(tailSamples(-0.4999999f), kInfiniteTail);
}

// An impulse through the engine at the longest delays and others: every
// output sample from the tail's end on is below 10^-6.
TEST(TailLength, OutputStaysBelowMinus120DecibelsAfterIt) {
    struct Sweep {
        const char* name;
        float min, max, rate;
    };
    const Sweep sweeps[] = {
        {"longest delay, still", 1.0f, 1.0f, 0.0f},
        {"longest range, fast", 0.0f, 1.0f, 1.0f},
        {"default sweep", 0.03f, 0.22f, 0.04f},
        {"shortest delays", 0.0f, 0.001f, 0.5f},
    };
    for (float feedback : {0.0f, 0.3f, 0.9f, 1.0f}) {
        const std::uint32_t tail = tailSamples(feedback);
        for (const Sweep& sweep : sweeps) {
            SCOPED_TRACE(std::string(sweep.name) + ", feedback " + std::to_string(feedback));
            FlangerEffect effect(nullptr);
            effect.setParameter(flanger::kMax, sweep.max);
            effect.setParameter(flanger::kMin, sweep.min);
            effect.setParameter(flanger::kRate, sweep.rate);
            effect.setParameter(flanger::kPhase, 0.5f);
            effect.setParameter(flanger::kFeedback, feedback);
            const std::size_t length = tail + 4 * flanger::kLineLength;
            std::vector<float> left(length, 0.0f), right(length, 0.0f);
            left[0] = 1.0f;
            right[0] = -1.0f;
            std::vector<float> outLeft(length), outRight(length);
            float* in[2] = {left.data(), right.data()};
            float* out[2] = {outLeft.data(), outRight.data()};
            effect.processReplacing(in, out, static_cast<std::int32_t>(length));
            std::size_t last = 0;  // the last sample at or above 10^-6
            for (std::size_t i = 0; i < length; ++i) {
                if (std::fabs(outLeft[i]) >= 1e-6f || std::fabs(outRight[i]) >= 1e-6f) last = i;
            }
            EXPECT_LT(last, tail);
        }
    }
}

}  // namespace
