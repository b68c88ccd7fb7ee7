// Orvane.vst3 renders what the VST 2 library renders, bit for bit, with
// parameter points landing inside blocks: the reference is the VST 2
// library processing in pieces split at the same samples, with setParameter
// between. Bypass passes the input through untouched and leaves the sound
// after it as if it had never been on.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"
#include "tests/support/plugin_loader.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"
#include "tests/vst3/vst3_test_host.h"

namespace {

using flanger::kFeedback;
using flanger::kMax;
using flanger::kMin;
using flanger::kPhase;
using flanger::kRate;
using flanger::kSwap;
using vst3host::Channels;
using vst3host::Point;
using Automation = std::vector<Point>;

constexpr vst3_param_id kBypass = 100;

vst3host::Module& module() {
    std::string error;
    vst3host::Module* opened = vst3host::Module::open(
        testhost::testedPlugin("ORVANE_TEST_VST3", ORVANE_VST3_MODULE), error);
    if (opened == nullptr) throw std::runtime_error(error);
    return *opened;
}

Channels noiseInput(std::size_t length) {
    return {signals::noise(length, 21), signals::noise(length, 22)};
}

// The VST 2 library split at every point's sample. Bypass points are left
// out: the engine runs through bypass.
Channels vst2Render(const Channels& inputs, const Automation& automation) {
    std::vector<testhost::TimedChange> changes;
    for (const Point& point : automation) {
        if (point.id >= static_cast<vst3_param_id>(flanger::kNumParams)) continue;
        changes.push_back(
            {point.time, static_cast<std::int32_t>(point.id), static_cast<float>(point.value)});
    }
    return testhost::renderSplitAtChanges(inputs, changes);
}

Channels vst3Render(const Channels& inputs, std::int32_t block, const Automation& automation,
                    bool inPlace = false) {
    vst3host::Instance vst3(module());
    EXPECT_TRUE(vst3.start(48000.0, block)) << vst3.error();
    Channels output = vst3.render(inputs, block, automation, inPlace);
    EXPECT_TRUE(vst3.ok()) << vst3.error();
    return output;
}

void expectSameOutput(const Channels& expected, const Channels& actual) {
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("output channel " + std::to_string(c));
        EXPECT_TRUE(testsupport::sameBits(expected[c], actual[c]));
    }
}

TEST(Vst3Render, EqualsVst2LibrarySplitAtPointSamples) {
    constexpr std::size_t kLength = 24000;
    Automation rateRamp;  // a point every 37 samples: most land inside blocks
    for (std::uint32_t t = 0; t < kLength; t += 37)
        rateRamp.push_back({t, kRate, t / double(kLength)});
    // Two parameters whose points interleave inside blocks.
    Automation interleaved;
    for (std::uint32_t t = 5; t < kLength; t += 101) {
        interleaved.push_back({t, kFeedback, (t % 7) / 7.0});
        interleaved.push_back({t + 50, kPhase, (t % 5) / 5.0});
    }
    struct Case {
        const char* name;
        std::int32_t block;
        Automation automation;
    };
    const Case cases[] = {
        {"defaults, blocks of 512", 512, {}},
        {"Rate every 37 samples, blocks of 64", 64, rateRamp},
        {"Rate every 37 samples, blocks of 1", 1, rateRamp},
        {"Feedback and Phase interleaved, blocks of 4096", 4096, interleaved},
        {"all six inside a block of 4096",
         4096,
         {{1000, kRate, 0.3},
          {1000, kMin, 0.01},
          {1000, kMax, 0.6},
          {1000, kSwap, 0.75},
          {1000, kPhase, 0.5},
          {1000, kFeedback, 0.8}}},
        // A Min above the old Max holds when a higher Max comes at the same
        // sample, in either order; one sample later it is cut to the old Max.
        {"Min before Max at one sample", 512, {{700, kMin, 0.5}, {700, kMax, 0.9}}},
        {"Max before Min at one sample", 512, {{700, kMax, 0.9}, {700, kMin, 0.5}}},
        {"Min a sample before Max", 512, {{700, kMin, 0.5}, {701, kMax, 0.9}}},
        // A host's jump is two points one sample apart: two steps.
        {"a jump as two points", 256, {{300, kRate, 0.1}, {301, kRate, 0.9}}},
        {"Min sent again after a cut",
         100,
         {{50, kMin, 0.1}, {150, kMax, 0.05}, {250, kMax, 0.3}, {350, kMin, 0.1}}},
        {"first and last sample of blocks",
         256,
         {{0, kFeedback, 0.9},
          {255, kPhase, 1.0},
          {256, kRate, 1.0},
          {5119, kMax, 0.05},
          {5120, kSwap, 1.0}}},
        {"the sweep's far ends",
         333,
         {{10, kMin, 0.0},
          {10, kMax, 1.0},
          {11, kRate, 1.0},
          {9000, kMax, 0.0},
          {15000, kMax, 0.0009765625}}},
    };
    const Channels input = noiseInput(kLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameOutput(vst2Render(input, c.automation), vst3Render(input, c.block, c.automation));
    }
}

// Input and output may be the same memory, as Ardour gives them.
TEST(Vst3Render, InPlaceEqualsSeparateBuffers) {
    const Channels input = noiseInput(4096);
    const Automation automation = {
        {300, kFeedback, 0.7}, {2000, kMax, 0.01}, {2500, kBypass, 1.0}, {3000, kBypass, 0.0}};
    expectSameOutput(vst3Render(input, 512, automation),
                     vst3Render(input, 512, automation, /*inPlace=*/true));
}

// While bypass is on the output is the input, bit for bit; the engine runs
// on meanwhile, so the output after it equals the VST 2 library's that
// never stopped. A switch takes effect at its point's sample.
TEST(Vst3Render, BypassPassesTheInputAndTheEngineRunsOn) {
    constexpr std::size_t kLength = 8192;
    const Channels input = noiseInput(kLength);
    const Automation settings = {{0, kFeedback, 0.8}, {0, kRate, 0.5}, {0, kMax, 0.7}};
    Automation automation = settings;
    automation.push_back({1000, kBypass, 1.0});
    automation.push_back({2500, kPhase, 0.5});  // a change while bypassed still applies
    automation.push_back({5003, kBypass, 0.0});
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "separate buffers");
        const Channels output = vst3Render(input, 256, automation, inPlace);
        Channels expected = vst2Render(input, automation);
        for (int c = 0; c < 2; ++c) {
            std::copy(input[c].begin() + 1000, input[c].begin() + 5003, expected[c].begin() + 1000);
        }
        expectSameOutput(expected, output);
    }
}

// Values a host should not send: beyond [0, 1] they take its nearest end,
// NaN is ignored, unknown IDs and offsets beyond the block too (the latter
// take effect at the block's end).
TEST(Vst3Render, OutOfRangePointsAndUnknownIds) {
    constexpr std::int32_t kBlock = 1000;
    const Channels input = noiseInput(3 * kBlock);
    vst3host::Instance vst3(module());
    ASSERT_TRUE(vst3.start()) << vst3.error();
    Channels output(2, std::vector<float>(input[0].size()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::int32_t b = 0; b < 3; ++b) {
        vst3host::ParameterChanges changes;
        if (b == 1) {
            changes.add(kFeedback, 100, 7.0);
            changes.add(kRate, 200, -3.0);
            changes.add(kPhase, 300, nan);
            changes.add(99, 400, 0.5);
            changes.add(0x80000001u, 400, 0.5);
            changes.add(kSwap, -5, 1.0);          // before the block: at its start
            changes.add(kMax, kBlock + 70, 0.1);  // beyond it: at its end
        }
        const float* in[2] = {input[0].data() + b * kBlock, input[1].data() + b * kBlock};
        float* out[2] = {output[0].data() + b * kBlock, output[1].data() + b * kBlock};
        ASSERT_EQ(vst3.process(in, out, kBlock, &changes), VST3_RESULT_OK);
    }
    expectSameOutput(
        vst2Render(
            input,
            {{1000, kSwap, 1.0}, {1100, kFeedback, 1.0}, {1200, kRate, 0.0}, {2000, kMax, 0.1}}),
        output);
    vst3_edit_controller* controller = vst3.controller();
    EXPECT_EQ(controller->table->getParamNormalized(controller, kFeedback), 1.0);
    EXPECT_EQ(controller->table->getParamNormalized(controller, kPhase), 0.0);
}

// A host that leaves the input bus out gets the sound of silence; one that
// leaves the output out, or sends 64-bit samples, gets a refusal and its
// points are taken all the same.
TEST(Vst3Render, MissingInputReadsAsSilenceMissingOutputIsRefused) {
    constexpr std::int32_t kFrames = 300;
    vst3host::Instance vst3(module());
    ASSERT_TRUE(vst3.start()) << vst3.error();
    vst3_audio_processor* processor = vst3.processor();
    // An impulse went in before: its echoes go on after the input is gone.
    const Channels impulse = {signals::impulse(kFrames, 3), signals::impulse(kFrames, 7)};
    vst3host::ParameterChanges settings;
    settings.add(kFeedback, 0, 0.9);
    ASSERT_EQ(vst3.flush(&settings), VST3_RESULT_OK);
    vst3.render(impulse, kFrames);

    Channels output(2, std::vector<float>(kFrames, 7.0f));
    float* outputs[2] = {output[0].data(), output[1].data()};
    vst3_audio_bus_buffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.buffers.channelBuffers32 = outputs;
    vst3_process_data data{};
    data.symbolicSampleSize = VST3_SAMPLE_32;
    data.numSamples = kFrames;
    data.numOutputs = 1;
    data.outputs = &outputBus;
    ASSERT_EQ(processor->table->process(processor, &data), VST3_RESULT_OK);
    Channels twice = impulse;
    for (auto& channel : twice) channel.resize(2 * kFrames, 0.0f);
    Channels expected = vst2Render(twice, {{0, kFeedback, 0.9}});
    for (auto& channel : expected) channel.erase(channel.begin(), channel.begin() + kFrames);
    expectSameOutput(expected, output);

    vst3host::ParameterChanges changes;
    changes.add(kPhase, 10, 0.5);
    data.inputParameterChanges = changes.record();
    data.numOutputs = 0;
    EXPECT_NE(processor->table->process(processor, &data), VST3_RESULT_OK);
    vst3_edit_controller* controller = vst3.controller();
    EXPECT_EQ(controller->table->getParamNormalized(controller, kPhase), 0.5);
    data.numOutputs = 1;
    data.symbolicSampleSize = VST3_SAMPLE_64;
    EXPECT_NE(processor->table->process(processor, &data), VST3_RESULT_OK);
}

// A flush (no samples, no buffers) takes the points; the next block starts
// with them. The processing mode comes with each call: an offline call
// (Ardour's export, without a new setup) sounds the same.
TEST(Vst3Render, FlushAndOfflineCallsSoundTheSame) {
    const Channels input = noiseInput(2048);
    vst3host::Instance vst3(module());
    ASSERT_TRUE(vst3.start()) << vst3.error();
    vst3host::ParameterChanges changes;
    changes.add(kPhase, 0, 0.25);
    changes.add(kSwap, 0, 0.9);
    changes.add(kRate, 0, 0.5);
    ASSERT_EQ(vst3.flush(&changes), VST3_RESULT_OK);
    ASSERT_EQ(vst3.flush(nullptr), VST3_RESULT_OK);
    Channels output(2, std::vector<float>(2048));
    for (std::int32_t done = 0; done < 2048; done += 256) {
        const float* in[2] = {input[0].data() + done, input[1].data() + done};
        float* out[2] = {output[0].data() + done, output[1].data() + done};
        const std::int32_t mode = done < 1024 ? VST3_PROCESS_REALTIME : VST3_PROCESS_OFFLINE;
        ASSERT_EQ(vst3.process(in, out, 256, nullptr, false, mode), VST3_RESULT_OK);
    }
    expectSameOutput(vst2Render(input, {{0, kPhase, 0.25}, {0, kSwap, 0.9}, {0, kRate, 0.5}}),
                     output);
}

// Starting to process again empties the lines and restarts the sweep, as a
// new instance with the same values.
TEST(Vst3Render, RestartSoundsLikeANewInstanceWithTheSameValues) {
    const Channels input = noiseInput(6000);
    const Automation settings = {
        {0, kRate, 0.7}, {0, kMax, 0.4}, {0, kMin, 0.1}, {0, kFeedback, 0.9}};
    vst3host::Instance vst3(module());
    ASSERT_TRUE(vst3.start()) << vst3.error();
    vst3.render(input, 512, settings);  // fills the lines, moves the sweep
    vst3.stop();
    ASSERT_TRUE(vst3.start()) << vst3.error();
    expectSameOutput(vst2Render(input, settings), vst3.render(input, 512));
}

}  // namespace
