// Every variant of the sample loop (portable, SSE2, AVX2), forced one at a
// time, against the plain transcription of the arithmetic in
// support/reference_flanger.h: same settings, blocks and signals, every output
// bit compared.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop_dispatch.h"
#include "tests/support/reference_flanger.h"
#include "tests/support/reference_trials.h"
#include "tests/support/same_bits.h"

namespace {

using flanger::SimdLevel;
using reference::drawSignal;
using testsupport::sameBits;
using Signal = std::vector<float>;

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
    void TearDown() override { flanger::limitSimdLevel(SimdLevel::kWidest); }
};

TEST_P(SampleLoop, MatchesTheReferenceArithmeticBitForBit) {
    std::mt19937 random(7 + static_cast<unsigned>(GetParam()));
    for (int trial = 0; trial < 120; ++trial) {
        const reference::Regime regime = reference::kRegimes[trial % 3];
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", regime "
                                        << static_cast<int>(regime));
        FlangerEffect effect(nullptr);
        reference::Flanger model;
        for (int block = 0; block < 10; ++block) {
            if (block % 3 == 0) {
                const auto values = reference::drawSettings(random, regime);
                for (int index = 0; index < flanger::kNumParams; ++index) {
                    effect.setParameter(index, values[index]);
                    model.set(index, values[index]);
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
    static const char* const names[] = {"Scalar", "Sse2", "Avx2", "Avx512"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SampleLoop,
                         testing::Values(SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2,
                                         SimdLevel::kAvx512),
                         variantName);

}  // namespace
