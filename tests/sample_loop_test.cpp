// Every variant of the sample loop (portable, SSE2, AVX2), forced one at a
// time, against the plain transcription of the arithmetic in
// reference_flanger.h: same settings, blocks and signals, every output bit
// compared.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop_dispatch.h"
#include "tests/reference_flanger.h"

namespace {

using flanger::SimdLevel;
using Signal = std::vector<float>;

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

testing::AssertionResult sameBits(const Signal& expected, const Signal& actual) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::memcmp(&expected[i], &actual[i], sizeof(float)) != 0) {
            return testing::AssertionFailure() << "first difference at sample " << i
                                               << ": expected " << expected[i] << ", got "
                                               << actual[i];
        }
    }
    return testing::AssertionSuccess();
}

// Forces a variant for the life of the fixture's test.
class SampleLoop : public testing::TestWithParam<SimdLevel> {
protected:
    void SetUp() override {
        if (GetParam() > flanger::supportedSimdLevel()) {
            GTEST_SKIP() << "this CPU or build lacks the variant";
        }
        flanger::limitSimdLevel(GetParam());
        ASSERT_EQ(flanger::activeSimdLevel(), GetParam());
    }
    void TearDown() override { flanger::limitSimdLevel(SimdLevel::kAvx2); }
};

// What one trial draws its settings from.
enum class Regime {
    kOrdinary,     // values in [0, 1]
    kNearWrite,    // Min and Max within a few samples of the write position
    kOutOfRange,   // values well outside [0, 1], huge and infinite included
};

float drawSetting(std::mt19937& random, Regime regime, int index) {
    auto uniform = [&](float low, float high) {
        return std::uniform_real_distribution<float>(low, high)(random);
    };
    switch (regime) {
        case Regime::kNearWrite:
            // 0.01 × 512 = 5.12 samples: reads straddle the four samples
            // written in one vector step, and reach ahead of the write position.
            if (index == FlangerEffect::kMin || index == FlangerEffect::kMax) {
                return uniform(-0.004f, 0.012f);
            }
            if (index == FlangerEffect::kRate) return uniform(0.0f, 1.0f);
            break;
        case Regime::kOutOfRange: {
            static const float extremes[] = {1e30f, -1e30f, kInf, -kInf, 3.4e38f, 40000.0f,
                                             -7.5f, 2.0f, 1e-40f, -0.0f};
            if (random() % 3 == 0) return extremes[random() % 10];
            if (random() % 2 == 0) return uniform(-40.0f, 40.0f);
            break;
        }
        case Regime::kOrdinary: break;
    }
    return random() % 5 == 0 ? static_cast<float>(random() % 3) * 0.5f : uniform(0.0f, 1.0f);
}

Signal drawSignal(std::mt19937& random, std::size_t length) {
    Signal signal(length, 0.0f);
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
            const float values[] = {1e-39f, -3e-42f, 1e-45f, 3e38f, -2e38f, 1.0f, kNaN, kInf};
            for (float& value : signal) value = random() % 7 == 0 ? values[random() % 8] : 0.0f;
            break;
        }
        default: break;  // silence
    }
    return signal;
}

TEST_P(SampleLoop, MatchesTheReferenceArithmeticBitForBit) {
    std::mt19937 random(7 + static_cast<unsigned>(GetParam()));
    const Regime regimes[] = {Regime::kOrdinary, Regime::kNearWrite, Regime::kOutOfRange};
    for (int trial = 0; trial < 120; ++trial) {
        const Regime regime = regimes[trial % 3];
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", regime "
                                        << static_cast<int>(regime));
        FlangerEffect effect(nullptr);
        reference::Flanger model;
        for (int block = 0; block < 10; ++block) {
            if (block % 3 == 0) {
                for (int index = 0; index < FlangerEffect::kNumParams; ++index) {
                    float value = drawSetting(random, regime, index);
                    // Feedback at -1 divides by zero: the normaliser is
                    // infinite and every line value is silenced; keep a few.
                    if (index == FlangerEffect::kFeedback && value == -1.0f) value = 0.5f;
                    effect.setParameter(index, value);
                    model.set(index, value);
                }
            }
            // Mostly short blocks, so that every remainder and line wrap shows.
            const std::int32_t sizes[] = {1, 2, 3, 4, 5, 7, 16, 63, 64, 511, 1024, 1029, 4096};
            const std::int32_t count =
                random() % 8 == 0 ? static_cast<std::int32_t>(random() % 3) - 1 : sizes[random() % 13];
            const std::size_t frames = count > 0 ? static_cast<std::size_t>(count) : 0;
            const Signal in0 = drawSignal(random, frames), in1 = drawSignal(random, frames);
            Signal prior0(frames), prior1(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                prior0[i] = static_cast<float>(i % 97) * 0.25f;
                prior1[i] = -static_cast<float>(i % 89) * 0.125f;
            }
            Signal out0 = prior0, out1 = prior1, expected0 = prior0, expected1 = prior1;
            const int mode = static_cast<int>(random() % 3);
            SCOPED_TRACE(testing::Message() << "block " << block << ", " << count
                                            << " frames, mode " << mode);
            if (mode == 2) {
                // In place: the outputs are the input buffers.
                out0 = in0;
                out1 = in1;
                float* channels[2] = {out0.data(), out1.data()};
                effect.processReplacing(channels, channels, count);
            } else {
                float* ins[2] = {const_cast<float*>(in0.data()), const_cast<float*>(in1.data())};
                float* outs[2] = {out0.data(), out1.data()};
                if (mode == 1) {
                    effect.process(ins, outs, count);
                } else {
                    effect.processReplacing(ins, outs, count);
                }
            }
            model.run(in0.data(), in1.data(), expected0.data(), expected1.data(), count,
                      mode == 1);
            ASSERT_TRUE(sameBits(expected0, out0));
            ASSERT_TRUE(sameBits(expected1, out1));
        }
    }
}

std::string variantName(const testing::TestParamInfo<SimdLevel>& info) {
    static const char* const names[] = {"Scalar", "Sse2", "Avx2"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SampleLoop,
                         testing::Values(SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2),
                         variantName);

}  // namespace
