// The flanger's sound, heard through the record as a host hears it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/reference_flanger.h"
#include "tests/support/reference_trials.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

using flanger::kFeedback, flanger::kMax, flanger::kMin, flanger::kPhase, flanger::kRate,
    flanger::kSwap;
using flanger::kNumParams;
using signals::impulse;
using signals::noise;
using signals::nonzero;
using signals::Taps;
using testhost::Instance;
using testsupport::sameBits;
using Signal = std::vector<float>;

namespace {

TEST(FlangerProcess, ImpulseResponseAtTheDefaults) {
    // The default sweep starts 0.03 × 512 = 15.36 samples back and has moved
    // a little by sample 15, so the echo is spread over samples 15 and 16.
    const Taps echo = {{0, 0.5f}, {15, 0.31435442f}, {16, 0.18599844f}};
    struct Case {
        const char* name;
        int impulseChannel;
        float swap;
        Taps expected0, expected1;
    };
    const Case cases[] = {
        {"impulse on channel 0", 0, 0.0f, echo, {}},
        {"impulse on channel 1", 1, 0.0f, {}, echo},
        // Swap exchanges the newest entries; the echoes keep their sides.
        {"channel 0, swapped", 0, 1.0f, {{15, 0.31435442f}, {16, 0.18599844f}}, {{0, 0.5f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance;
        instance.set(kSwap, c.swap);
        Signal in[2] = {Signal(2100, 0.0f), Signal(2100, 0.0f)};
        in[c.impulseChannel] = impulse(2100);
        const auto out = instance.render({in[0], in[1]}, {2100});
        EXPECT_EQ(nonzero(out[0]), c.expected0);
        EXPECT_EQ(nonzero(out[1]), c.expected1);
    }
}

TEST(FlangerProcess, EqualMinAndMaxHoldTheSweepStill) {
    // Max 0.5 then Min 0.5 makes the increment 0: line 0 stays 0.03 × 512 =
    // 15.36 samples back; line 1 is reflected to 0.97, 496.64 samples back.
    Instance instance;
    instance.set(kMax, 0.5f);
    instance.set(kMin, 0.5f);
    const auto out = instance.render({impulse(4000), impulse(4000)}, {4000});
    std::set<std::size_t> taps0, taps1;
    for (const auto& tap : nonzero(out[0])) taps0.insert(tap.first);
    for (const auto& tap : nonzero(out[1])) taps1.insert(tap.first);
    // Without feedback each line echoes the impulse once; it is overwritten
    // when the write position comes round.
    EXPECT_EQ(taps0, (std::set<std::size_t>{0, 15, 16}));
    EXPECT_EQ(taps1, (std::set<std::size_t>{0, 496, 497}));
}

TEST(FlangerProcess, SweepTurnsOnTheExpectedSamples) {
    // With the same signal on both lines and no phase shift, line 1 reads
    // where line 0 does except on the samples where line 0 has reached or
    // passed a turning point: there line 1 is reflected back into the range.
    // Line 0 first passes Max on sample 137474 and turns every 137476 samples
    // after that (the nominal half cycle is 137812.5).
    const std::size_t length = 137474 + 2 * 137476 + 10;
    const Signal input = noise(length, 11);
    Instance instance;
    const auto out = instance.render({input, input}, {4096});
    std::vector<std::size_t> differing;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::memcmp(&out[0][i], &out[1][i], sizeof(float)) != 0) differing.push_back(i);
    }
    EXPECT_EQ(differing, (std::vector<std::size_t>{137474, 137474 + 137476, 137474 + 2 * 137476}));
}

TEST(FlangerProcess, SilenceGivesExactSilence) {
    const Signal silence(5000, 0.0f);
    for (float value : {0.0f, 0.3f, 1.0f}) {
        SCOPED_TRACE(value);
        Instance instance;
        for (int index = 0; index < kNumParams; ++index) instance.set(index, value);
        const auto out = instance.render({silence, silence}, {5000});
        EXPECT_TRUE(nonzero(out[0]).empty());
        EXPECT_TRUE(nonzero(out[1]).empty());
    }
}

TEST(FlangerProcess, SplittingBlocksLeavesOutputUnchanged) {
    const std::size_t length = 6000;
    const Signal left = noise(length, 1), right = noise(length, 2);
    Instance whole;
    whole.set(kFeedback, 0.6f);
    whole.set(kPhase, 0.3f);
    const auto expected = whole.render({left, right}, {static_cast<std::int32_t>(length)});

    const std::vector<std::vector<std::int32_t>> splits = {
        {1}, {0, 7, -5, 13}, {1500, 1}, {1024}, {1025, 0, 3}, {-2147483647 - 1, 64}};
    for (const auto& split : splits) {
        SCOPED_TRACE(testing::PrintToString(split));
        Instance instance;
        instance.set(kFeedback, 0.6f);
        instance.set(kPhase, 0.3f);
        const auto out = instance.render({left, right}, split);
        EXPECT_TRUE(sameBits(expected[0], out[0]));
        EXPECT_TRUE(sameBits(expected[1], out[1]));
    }
}

TEST(FlangerProcess, HostSettingsBetweenBlocksChangeNothing) {
    // Mains off and on, a new sample rate or block size, and opening again
    // reset nothing: the sweep is defined in samples.
    const Signal left = noise(3000, 5), right = noise(3000, 6);
    Instance whole;
    const auto expected = whole.render({left, right}, {3000});

    Instance instance;
    const Signal firstL(left.begin(), left.begin() + 1000),
        firstR(right.begin(), right.begin() + 1000);
    const Signal restL(left.begin() + 1000, left.end()), restR(right.begin() + 1000, right.end());
    auto out = instance.render({firstL, firstR}, {1000});
    instance.dispatch(effMainsChanged, 0, 0);
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    instance.dispatch(effSetBlockSize, 0, 64);
    instance.dispatch(effOpen);
    instance.dispatch(effMainsChanged, 0, 1);
    const auto rest = instance.render({restL, restR}, {2000});
    out[0].insert(out[0].end(), rest[0].begin(), rest[0].end());
    out[1].insert(out[1].end(), rest[1].begin(), rest[1].end());
    EXPECT_TRUE(sameBits(expected[0], out[0]));
    EXPECT_TRUE(sameBits(expected[1], out[1]));
}

TEST(FlangerProcess, ProcessAddsWhatProcessReplacingWrites) {
    const std::size_t length = 2000;
    const Signal left = noise(length, 21), right = noise(length, 22);
    const Signal prior0 = noise(length, 23), prior1 = noise(length, 24);

    Instance replacing, accumulating;
    for (Instance* instance : {&replacing, &accumulating}) instance->set(kFeedback, 0.8f);
    const auto replaced = replacing.render({left, right}, {length});

    Signal out0 = prior0, out1 = prior1;
    float* in[2] = {const_cast<float*>(left.data()), const_cast<float*>(right.data())};
    float* out[2] = {out0.data(), out1.data()};
    accumulating.record()->process(accumulating.record(), in, out,
                                   static_cast<std::int32_t>(length));
    for (std::size_t i = 0; i < length; ++i) {
        ASSERT_EQ(out0[i], prior0[i] + replaced[0][i]) << "sample " << i;
        ASSERT_EQ(out1[i], prior1[i] + replaced[1][i]) << "sample " << i;
    }
    // Both advanced the same state.
    const auto next = noise(700, 25);
    EXPECT_TRUE(sameBits(replacing.render({next, next})[0], accumulating.render({next, next})[0]));
}

TEST(FlangerProcess, InPlaceBuffersGiveTheSameOutput) {
    const Signal left = noise(3000, 31), right = noise(3000, 32);
    Instance separate, inPlace;
    const auto expected = separate.render({left, right}, {3000});
    Signal buffer0 = left, buffer1 = right;
    float* channels[2] = {buffer0.data(), buffer1.data()};
    inPlace.record()->processReplacing(inPlace.record(), channels, channels, 3000);
    EXPECT_TRUE(sameBits(expected[0], buffer0));
    EXPECT_TRUE(sameBits(expected[1], buffer1));
    // Outputs crossed over the inputs: each input is read before any output is written.
    Instance crossed;
    Signal c0 = left, c1 = right;
    float* ins[2] = {c0.data(), c1.data()};
    float* outs[2] = {c1.data(), c0.data()};
    crossed.record()->processReplacing(crossed.record(), ins, outs, 3000);
    EXPECT_TRUE(sameBits(expected[0], c1));
    EXPECT_TRUE(sameBits(expected[1], c0));
}

TEST(FlangerProcess, SwapActsOnlyStrictlyAboveOneHalf) {
    const Signal tone = signals::sine(4000, 440.0);
    auto renderWithSwap = [&](float swap) {
        Instance instance;
        instance.set(kFeedback, 0.5f);
        instance.set(kPhase, 0.5f);
        instance.set(kSwap, swap);
        return instance.render({tone, tone}, {4000});
    };
    const auto unswapped = renderWithSwap(0.0f);
    const auto atHalf = renderWithSwap(0.5f);
    const auto above = renderWithSwap(std::nextafter(0.5f, 1.0f));
    EXPECT_TRUE(sameBits(unswapped[0], atHalf[0]));
    EXPECT_TRUE(sameBits(unswapped[1], atHalf[1]));
    EXPECT_FALSE(sameBits(unswapped[0], above[0]));
}

// A sample that is not finite would otherwise circulate in a delay line for
// good; the line takes silence in its place.
TEST(FlangerProcess, NonFiniteInputIsWrittenAsSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Signal left = noise(3000, 41), right = noise(3000, 42);
    for (float bad : {nan, inf, -inf}) {
        SCOPED_TRACE(bad);
        Signal badLeft = left, silentLeft = left;
        badLeft[100] = bad;
        silentLeft[100] = 0.0f;
        Instance withBad, withSilence;
        const auto out = withBad.render({badLeft, right}, {3000});
        const auto expected = withSilence.render({silentLeft, right}, {3000});
        EXPECT_TRUE(sameBits(expected[0], out[0]));
        EXPECT_TRUE(sameBits(expected[1], out[1]));
    }
    // With feedback the line recovers as well: every output stays finite.
    Instance feedback;
    feedback.set(kFeedback, 1.0f);
    Signal badLeft = left;
    badLeft[5] = nan;
    badLeft[6] = inf;
    for (const auto& channel : feedback.render({badLeft, right}, {3000})) {
        for (float sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
}

TEST(FlangerProcess, ExtremeParametersKeepOutputFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<std::pair<int, float>> settings;
    };
    const Case cases[] = {
        {"Max 1e30", {{kMax, 1e30f}, {kRate, 1.0f}}},
        {"Max +inf", {{kMax, inf}}},
        {"Min -inf", {{kMin, -inf}, {kRate, 1.0f}}},
        {"Rate 1e30", {{kRate, 1e30f}, {kMax, 1.0f}, {kMin, 0.0f}}},
        {"Rate -inf", {{kRate, -inf}}},
        {"Phase 1e30", {{kPhase, 1e30f}}},
        {"Phase -inf", {{kPhase, -inf}}},
        {"Feedback 1e30", {{kFeedback, 1e30f}}},
        {"Feedback +inf", {{kFeedback, inf}}},
        {"Feedback -1", {{kFeedback, -1.0f}}},
        {"Min -1/256", {{kMin, -0.00390625f}, {kFeedback, 0.99f}}},
        {"all at FLT_MAX",
         {{kRate, 3.4e38f}, {kMax, 3.4e38f}, {kMin, -3.4e38f}, {kPhase, 3.4e38f}}},
    };
    const Signal left = noise(5000, 51), right = noise(5000, 52);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance;
        for (const auto& setting : c.settings) instance.set(setting.first, setting.second);
        for (const auto& channel : instance.render({left, right}, {333})) {
            for (float sample : channel) ASSERT_TRUE(std::isfinite(sample));
        }
    }
}

// The plug-in and a plain transcription of the arithmetic agree on every bit,
// over random settings (ordinary ones, read positions within a few samples of
// the write position, values outside [0, 1]), block sizes and signals.
TEST(FlangerProcess, MatchesTheReferenceArithmeticBitForBit) {
    std::mt19937 random(20261212);
    for (int trial = 0; trial < 40; ++trial) {
        const reference::Regime regime = reference::kRegimes[trial % 3];
        SCOPED_TRACE(testing::Message()
                     << "trial " << trial << ", regime " << static_cast<int>(regime));
        Instance instance;
        reference::Flanger model;
        Signal out0, out1, expected0, expected1;
        for (int block = 0; block < 12; ++block) {
            // New settings now and then, between blocks.
            if (block % 3 == 0) {
                const auto values = reference::drawSettings(random, regime);
                for (int index = 0; index < kNumParams; ++index) {
                    instance.set(index, values[index]);
                    model.set(index, values[index]);
                }
            }
            const std::int32_t count = static_cast<std::int32_t>(random() % 3000) - 10;
            const std::size_t frames = count > 0 ? static_cast<std::size_t>(count) : 0;
            const Signal in0 = noise(frames + 1, random()), in1 = noise(frames + 1, random());
            Signal a0 = noise(frames + 1, 99), a1 = noise(frames + 1, 98);
            Signal b0 = a0, b1 = a1;
            float* ins[2] = {const_cast<float*>(in0.data()), const_cast<float*>(in1.data())};
            float* outs[2] = {a0.data(), a1.data()};
            const bool accumulate = random() % 4 == 0;
            if (accumulate) {
                instance.record()->process(instance.record(), ins, outs, count);
            } else {
                instance.record()->processReplacing(instance.record(), ins, outs, count);
            }
            model.run(in0.data(), in1.data(), b0.data(), b1.data(), count, accumulate);
            out0.insert(out0.end(), a0.begin(), a0.end());
            out1.insert(out1.end(), a1.begin(), a1.end());
            expected0.insert(expected0.end(), b0.begin(), b0.end());
            expected1.insert(expected1.end(), b1.begin(), b1.end());
        }
        ASSERT_TRUE(sameBits(expected0, out0));
        ASSERT_TRUE(sameBits(expected1, out1));
    }
}

}  // namespace
