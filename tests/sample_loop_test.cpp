// Every variant of the sample loop (portable, SSE2, AVX2, AVX-512), forced
// one at a time, against the plain transcription of the arithmetic in
// support/reference_flanger.h: same settings, blocks and signals, every output
// bit compared. A variant this CPU or build cannot run is skipped with a
// message that names it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "flanger/flanger_effect.h"
#include "flanger/sample_loop_dispatch.h"
#include "tests/support/reference_flanger.h"
#include "tests/support/reference_trials.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace {

using flanger::SimdLevel;
using reference::drawSignal;
using testsupport::sameBits;
using Signal = std::vector<float>;

const char* variantLabel(SimdLevel level) {
    static const char* const names[] = {"Scalar", "Sse2", "Avx2", "Avx512"};
    return names[static_cast<int>(level)];
}

// Forces a variant for the life of the fixture's test.
class SampleLoop : public testing::TestWithParam<SimdLevel> {
   protected:
    void SetUp() override {
        if (GetParam() > flanger::supportedSimdLevel()) {
            // Said on stderr as well as in the skip: a run on a machine
            // without the variant does not test it, and must say so.
            std::fprintf(stderr, "NOT TESTED: the %s loop variant (this CPU or build lacks it)\n",
                         variantLabel(GetParam()));
            GTEST_SKIP() << "NOT TESTED: this CPU or build lacks the " << variantLabel(GetParam())
                         << " variant";
        }
        flanger::limitSimdLevel(GetParam());
        ASSERT_EQ(flanger::activeSimdLevel(), GetParam());
    }
    void TearDown() override { flanger::limitSimdLevel(SimdLevel::kWidest); }
};

// What the table-driven cases below feed both channels with.
enum class Input { kNoise, kImpulses, kHuge, kSignedZeros, kNotFinite };

// One case of the tables: parameter values and an input.
struct Case {
    const char* name;
    float rate, sweepMin, sweepMax, swap, phase, feedback;
    Input input;
};

// Sets the case's parameters on the effect and the model, Max first, so that
// the new Min is never held below an old Max.
void applyCase(const Case& now, FlangerEffect& effect, reference::Flanger& model) {
    const float values[] = {now.rate, now.sweepMin, now.sweepMax,
                            now.swap, now.phase,    now.feedback};
    const int order[] = {flanger::kMax,  flanger::kMin,   flanger::kRate,
                         flanger::kSwap, flanger::kPhase, flanger::kFeedback};
    for (int index : order) {
        effect.setParameter(index, values[index]);
        model.set(index, values[index]);
    }
}

TEST_P(SampleLoop, MatchesTheReferenceArithmeticBitForBit) {
    std::mt19937 random(7 + static_cast<unsigned>(GetParam()));
    for (int trial = 0; trial < 120; ++trial) {
        const reference::Regime regime = reference::kRegimes[trial % 3];
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ", regime " << static_cast<int>(regime));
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
            const std::int32_t count = random() % 8 == 0
                                           ? static_cast<std::int32_t>(random() % 3) - 1
                                           : sizes[random() % 13];
            const std::size_t frames = count > 0 ? static_cast<std::size_t>(count) : 0;
            const Signal in0 = drawSignal(random, frames), in1 = drawSignal(random, frames);
            Signal prior0(frames), prior1(frames);
            for (std::size_t i = 0; i < frames; ++i) {
                prior0[i] = static_cast<float>(i % 97) * 0.25f;
                prior1[i] = -static_cast<float>(i % 89) * 0.125f;
            }
            Signal out0 = prior0, out1 = prior1, expected0 = prior0, expected1 = prior1;
            const int mode = static_cast<int>(random() % 3);
            SCOPED_TRACE(testing::Message()
                         << "block " << block << ", " << count << " frames, mode " << mode);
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
            model.run(in0.data(), in1.data(), expected0.data(), expected1.data(), count, mode == 1);
            ASSERT_TRUE(sameBits(expected0, out0));
            ASSERT_TRUE(sameBits(expected1, out1));
        }
    }
}

// Settings whose read positions sit where the vector steps change course:
// next to the write position (with and without feedback), at distances of 14
// to 18 samples (around the sixteen samples of the widest step), and values
// whose sum in the mix overflows a float. One instance runs every block size
// from 1 to 4096 once, switching to the next case every 64 blocks, so every
// size starts at many points of the line's 16-entry grid.
TEST_P(SampleLoop, MatchesTheReferenceAtEveryBlockSizeWhereTheStepsChangeCourse) {
    const Case cases[] = {
        {"near write, feedback 0.7", 1.0f, 0.0f, 0.008f, 0.0f, 0.0f, 0.7f, Input::kNoise},
        {"near write, reading ahead, feedback -0", 0.6f, -0.003f, 0.011f, 0.0f, 0.0f, -0.0f,
         Input::kNoise},
        // An input of -0 stores +0 where feedback × delayed is +0.
        {"near write, feedback +0, zeros of both signs", 0.9f, 0.0f, 0.01f, 0.0f, 0.0f, 0.0f,
         Input::kSignedZeros},
        {"near write, feedback 1, phase", 1.0f, 0.001f, 0.006f, 1.0f, 0.5f, 1.0f, Input::kImpulses},
        {"distances 14 to 18", 1.0f, 14.0f / 512, 18.0f / 512, 0.0f, 0.0f, 0.0f, Input::kNoise},
        {"distances 14 to 18, feedback 0.5, phase", 0.7f, 14.0f / 512, 18.0f / 512, 1.0f, 0.3f,
         0.5f, Input::kNoise},
        {"distances 15 to 17, feedback near 1", 0.2f, 15.0f / 512, 17.0f / 512, 0.0f, 0.0f,
         0.9999999f, Input::kImpulses},
        {"defaults, huge input: the mix overflows a float", 0.04f, 0.03f, 0.22f, 0.0f, 0.0f, 0.0f,
         Input::kHuge},
        {"wide sweep, feedback -0.6", 1.0f, 0.0f, 1.0f, 0.0f, 0.25f, -0.6f, Input::kNoise},
    };
    constexpr std::int32_t kLargest = 4096;
    const Signal noise0 = signals::noise(kLargest, 3), noise1 = signals::noise(kLargest, 4);
    Signal impulses(kLargest, 0.0f);
    for (std::size_t i = 0; i < impulses.size(); i += 1500) impulses[i] = 1.0f;
    const Signal huge0(kLargest, 3.0e38f), huge1(kLargest, -2.5e38f);
    Signal zeros0 = noise0, zeros1 = noise1;
    for (std::size_t i = 0; i < zeros0.size(); ++i) {
        if (i % 3 != 0) zeros0[i] = -0.0f;
        if (i % 4 != 0) zeros1[i] = i % 2 == 0 ? -0.0f : 0.0f;
    }

    FlangerEffect effect(nullptr);
    reference::Flanger model;
    for (std::int32_t count = 1; count <= kLargest; ++count) {
        const Case& now = cases[(count / 64) % (sizeof cases / sizeof cases[0])];
        if (count == 1 || count % 64 == 0) applyCase(now, effect, model);
        SCOPED_TRACE(testing::Message() << now.name << ", block of " << count);
        const Signal* in0 = &impulses;
        const Signal* in1 = &impulses;
        if (now.input == Input::kNoise) in0 = &noise0, in1 = &noise1;
        if (now.input == Input::kHuge) in0 = &huge0, in1 = &huge1;
        if (now.input == Input::kSignedZeros) in0 = &zeros0, in1 = &zeros1;
        const std::size_t frames = static_cast<std::size_t>(count);
        Signal out0(frames), out1(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            out0[i] = static_cast<float>(i % 97) * 0.25f;
            out1[i] = -static_cast<float>(i % 89) * 0.125f;
        }
        Signal expected0 = out0, expected1 = out1;
        const bool accumulate = count % 3 == 1;
        float* ins[2] = {const_cast<float*>(in0->data()), const_cast<float*>(in1->data())};
        float* outs[2] = {out0.data(), out1.data()};
        if (accumulate) {
            effect.process(ins, outs, count);
        } else {
            effect.processReplacing(ins, outs, count);
        }
        model.run(in0->data(), in1->data(), expected0.data(), expected1.data(), count, accumulate);
        ASSERT_TRUE(sameBits(expected0, out0));
        ASSERT_TRUE(sameBits(expected1, out1));
    }
}

// Blocks of one to three frames take their own path (the host's arrays and
// the positions handed over as they are, one frame at a time, and without
// feedback the line values and the mix in float). A host that calls with
// them throughout runs that path over every sweep turn: a fast sweep turns
// every few hundred frames, in both directions, with and without a phase
// shift, replacing, accumulating and in place; inputs of both signed zeros
// with feedback of either sign, inputs that are not finite, sums that
// overflow the float mix, and positions beyond the exact range that the
// path hands to the portable loop.
TEST_P(SampleLoop, BlocksOfOneToThreeFramesMatchTheReferenceAcrossSweepTurns) {
    const Case cases[] = {
        {"fast sweep, phase 0", 30.0f, 0.02f, 0.1f, 0.0f, 0.0f, 0.0f, Input::kNoise},
        {"fast sweep, phase, swap, feedback 0.6", 30.0f, 0.0f, 0.1f, 1.0f, 0.7f, 0.6f,
         Input::kNoise},
        {"near write, feedback -0.9", 8.0f, 0.0f, 0.007f, 0.0f, 0.2f, -0.9f, Input::kNoise},
        {"feedback -0, zeros of both signs", 30.0f, 0.02f, 0.1f, 1.0f, 0.0f, -0.0f,
         Input::kSignedZeros},
        {"feedback +0, zeros of both signs", 30.0f, 0.02f, 0.1f, 0.0f, 0.3f, 0.0f,
         Input::kSignedZeros},
        {"huge inputs: the mix overflows a float", 30.0f, 0.02f, 0.1f, 0.0f, 0.0f, 0.0f,
         Input::kHuge},
        {"inputs not finite", 30.0f, 0.02f, 0.1f, 1.0f, 0.0f, 0.0f, Input::kNotFinite},
        {"delays beyond the exact range", 5000.0f, 30000.0f, 40000.0f, 0.0f, 1.0f, 0.3f,
         Input::kNoise},
    };
    constexpr std::size_t kFrames = 12000;
    for (const Case& now : cases) {
        SCOPED_TRACE(now.name);
        Signal in0 = signals::noise(kFrames, 5), in1 = signals::noise(kFrames, 6);
        for (std::size_t i = 0; i < kFrames; ++i) {
            switch (now.input) {
                case Input::kNoise: break;
                case Input::kImpulses: in0[i] = in1[i] = i % 1500 == 0 ? 1.0f : 0.0f; break;
                case Input::kSignedZeros:
                    if (i % 3 != 0) in0[i] = -0.0f;
                    if (i % 4 != 0) in1[i] = i % 2 == 0 ? -0.0f : 0.0f;
                    break;
                case Input::kHuge:
                    in0[i] = i % 5 == 0 ? in0[i] : 3.0e38f;
                    in1[i] = i % 7 == 0 ? in1[i] : -2.5e38f;
                    break;
                case Input::kNotFinite: {
                    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity()};
                    if (i % 11 == 0) in0[i] = odd[i % 3];
                    if (i % 13 == 0) in1[i] = odd[(i + 1) % 3];
                    break;
                }
            }
        }
        FlangerEffect effect(nullptr);
        reference::Flanger model;
        applyCase(now, effect, model);
        Signal out0(kFrames), out1(kFrames), expected0(kFrames), expected1(kFrames);
        for (std::size_t i = 0; i < kFrames; ++i) {
            out0[i] = expected0[i] = static_cast<float>(i % 97) * 0.25f;
            out1[i] = expected1[i] = -static_cast<float>(i % 89) * 0.125f;
        }
        std::size_t done = 0;
        for (int call = 0; done < kFrames; ++call) {
            const std::size_t sizes[] = {1, 1, 2, 1, 3, 1, 1};
            const std::int32_t count =
                static_cast<std::int32_t>(std::min(sizes[call % 7], kFrames - done));
            const int mode = call % 5 == 3 ? 1 : call % 5 == 4 ? 2 : 0;
            float* ins[2] = {const_cast<float*>(in0.data()) + done,
                             const_cast<float*>(in1.data()) + done};
            float* outs[2] = {out0.data() + done, out1.data() + done};
            if (mode == 2) {
                // In place: the outputs hold the inputs.
                std::copy(ins[0], ins[0] + count, outs[0]);
                std::copy(ins[1], ins[1] + count, outs[1]);
                effect.processReplacing(outs, outs, count);
            } else if (mode == 1) {
                effect.process(ins, outs, count);
            } else {
                effect.processReplacing(ins, outs, count);
            }
            model.run(in0.data() + done, in1.data() + done, expected0.data() + done,
                      expected1.data() + done, count, mode == 1);
            done += static_cast<std::size_t>(count);
        }
        ASSERT_TRUE(sameBits(expected0, out0));
        ASSERT_TRUE(sameBits(expected1, out1));
    }
}

// The effect keeps its block settings between calls and prepares them again
// only after a parameter was set: each parameter alone, set between two
// blocks, must reach the next block (and a reset must not leave the old
// settings in use).
TEST(PreparedSettings, EachParameterSetAloneTakesEffectWithTheNextBlock) {
    const float changed[flanger::kNumParams] = {0.9f, 0.001f, 0.5f, 1.0f, 0.4f, -0.6f};
    constexpr std::int32_t kBlock = 48;
    const Signal in0 = signals::noise(kBlock, 11), in1 = signals::noise(kBlock, 12);
    float* ins[2] = {const_cast<float*>(in0.data()), const_cast<float*>(in1.data())};
    for (int index = 0; index < flanger::kNumParams; ++index) {
        SCOPED_TRACE(testing::Message() << "parameter " << index);
        FlangerEffect effect(nullptr);
        reference::Flanger model;
        for (int block = 0; block < 6; ++block) {
            if (block == 2) {
                effect.setParameter(index, changed[index]);
                model.set(index, changed[index]);
            }
            if (block == 4) {
                // A reset restarts the lines and the sweep, not the parameters.
                effect.restart();
                model = reference::Flanger();
                for (int other = 0; other < flanger::kNumParams; ++other) {
                    model.set(other, effect.getParameter(other));
                }
            }
            Signal out0(kBlock), out1(kBlock), expected0(kBlock), expected1(kBlock);
            float* outs[2] = {out0.data(), out1.data()};
            effect.processReplacing(ins, outs, block % 2 == 0 ? kBlock : 3);
            model.run(in0.data(), in1.data(), expected0.data(), expected1.data(),
                      block % 2 == 0 ? kBlock : 3, false);
            ASSERT_TRUE(sameBits(expected0, out0)) << "block " << block;
            ASSERT_TRUE(sameBits(expected1, out1)) << "block " << block;
        }
    }
}

std::string variantName(const testing::TestParamInfo<SimdLevel>& info) {
    return variantLabel(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, SampleLoop,
                         testing::Values(SimdLevel::kScalar, SimdLevel::kSse2, SimdLevel::kAvx2,
                                         SimdLevel::kAvx512),
                         variantName);

}  // namespace
