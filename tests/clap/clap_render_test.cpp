// Orvane.clap renders what the VST 2 library renders, bit for bit, with
// parameter events landing inside blocks: the reference is the VST 2 library
// processing in pieces split at the same samples, with setParameter between.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "flanger/flanger_parameter_index.h"
#include "tests/clap/clap_test_host.h"
#include "tests/support/plugin_host.h"
#include "tests/support/same_bits.h"
#include "tests/support/signals.h"

namespace {

using claphost::paramEvent;
using flanger::kFeedback;
using flanger::kMax;
using flanger::kMin;
using flanger::kPhase;
using flanger::kRate;
using flanger::kSwap;
using Automation = std::vector<clap_event_param_value>;
using Channels = std::vector<std::vector<float>>;

constexpr char kPluginId[] = "org.orvane.flanger";

claphost::Library& library() {
    claphost::Library* opened = claphost::Library::open(claphost::orvaneClapPath());
    if (opened == nullptr) throw std::runtime_error("Orvane.clap did not load");
    return *opened;
}

Channels noiseInput(std::size_t length) {
    return {signals::noise(length, 11), signals::noise(length, 12)};
}

// The VST 2 library split at every event's sample.
Channels vst2Render(const Channels& inputs, const Automation& automation) {
    std::vector<testhost::TimedChange> changes;
    for (const clap_event_param_value& event : automation) {
        changes.push_back({event.header.time, static_cast<std::int32_t>(event.param_id),
                           static_cast<float>(event.value)});
    }
    return testhost::renderSplitAtChanges(inputs, changes);
}

Channels clapRender(const Channels& inputs, std::uint32_t block, const Automation& automation) {
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    EXPECT_TRUE(clap.start(48000.0, 1, block));
    return clap.render(inputs, block, automation);
}

void expectSameOutput(const Channels& expected, const Channels& actual) {
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE("output channel " + std::to_string(c));
        EXPECT_TRUE(testsupport::sameBits(expected[c], actual[c]));
    }
}

TEST(ClapRender, EqualsVst2LibrarySplitAtEventSamples) {
    constexpr std::size_t kLength = 24000;
    Automation rateRamp;  // a value every 37 samples: most land inside blocks
    for (std::uint32_t t = 0; t < kLength; t += 37)
        rateRamp.push_back(paramEvent(t, kRate, t / double(kLength)));
    struct Case {
        const char* name;
        std::uint32_t block;
        Automation automation;
    };
    const Case cases[] = {
        {"defaults, blocks of 512", 512, {}},
        {"Rate every 37 samples, blocks of 64", 64, rateRamp},
        {"Rate every 37 samples, blocks of 1", 1, rateRamp},
        {"all six inside a block of 4096",
         4096,
         {paramEvent(1000, kRate, 0.3), paramEvent(1000, kMin, 0.01), paramEvent(1000, kMax, 0.6),
          paramEvent(1000, kSwap, 0.75), paramEvent(1000, kPhase, 0.5),
          paramEvent(1000, kFeedback, 0.8)}},
        // A Min above the old Max holds when a higher Max comes at the same
        // sample, in either order; one sample later it is cut to the old Max.
        {"Min before Max at one sample",
         512,
         {paramEvent(700, kMin, 0.5), paramEvent(700, kMax, 0.9)}},
        {"Max before Min at one sample",
         512,
         {paramEvent(700, kMax, 0.9), paramEvent(700, kMin, 0.5)}},
        {"Min a sample before Max", 512, {paramEvent(700, kMin, 0.5), paramEvent(701, kMax, 0.9)}},
        // Every event takes effect, also a Min equal to the last one sent
        // after Max cut it.
        {"Min sent again after a cut",
         100,
         {paramEvent(50, kMin, 0.1), paramEvent(150, kMax, 0.05), paramEvent(250, kMax, 0.3),
          paramEvent(350, kMin, 0.1), paramEvent(360, kRate, 0.2), paramEvent(360, kRate, 0.9)}},
        {"first and last sample of blocks",
         256,
         {paramEvent(0, kFeedback, 0.9), paramEvent(255, kPhase, 1.0), paramEvent(256, kRate, 1.0),
          paramEvent(5119, kMax, 0.05), paramEvent(5120, kSwap, 1.0)}},
        {"the sweep's far ends",
         333,
         {paramEvent(10, kMin, 0.0), paramEvent(10, kMax, 1.0), paramEvent(11, kRate, 1.0),
          paramEvent(9000, kMax, 0.0), paramEvent(15000, kMax, 0.0009765625)}},
    };
    const Channels input = noiseInput(kLength);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSameOutput(vst2Render(input, c.automation), clapRender(input, c.block, c.automation));
    }
}

// Values a host should not send: beyond the range they take its nearest end,
// NaN is ignored; events of another space or type are ignored.
TEST(ClapRender, OutOfRangeValuesTakeTheRangesEndsAndForeignEventsAreIgnored) {
    constexpr std::uint32_t kBlock = 1000;
    const Channels input = noiseInput(3 * kBlock);
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    ASSERT_TRUE(clap.start());
    Channels output(2, std::vector<float>(input[0].size()));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (std::uint32_t b = 0; b < 3; ++b) {
        claphost::Events events;
        if (b == 1) {
            events.add(100, kFeedback, 7.0);
            events.add(200, kRate, -3.0);
            events.add(300, kPhase, nan);
            events.add(400, 99, 0.5);
            events.addForeign(500, kSwap, 1.0);
        }
        const float* in[2] = {input[0].data() + b * kBlock, input[1].data() + b * kBlock};
        float* out[2] = {output[0].data() + b * kBlock, output[1].data() + b * kBlock};
        ASSERT_EQ(clap.process(in, out, kBlock, &events), CLAP_PROCESS_CONTINUE);
    }
    expectSameOutput(
        vst2Render(input, {paramEvent(1100, kFeedback, 1.0), paramEvent(1200, kRate, 0.0)}),
        output);
    EXPECT_EQ(clap.value(kFeedback), 1.0);
    EXPECT_EQ(clap.value(kRate), 0.0);
    EXPECT_EQ(clap.value(kPhase), 0.0);
    EXPECT_EQ(clap.value(kSwap), 0.0);
}

// Input and output may be the same memory: the ports form an in-place pair.
TEST(ClapRender, InPlaceEqualsSeparateBuffers) {
    const Channels input = noiseInput(4096);
    const Automation automation = {paramEvent(300, kFeedback, 0.7), paramEvent(2000, kMax, 0.01)};
    const Channels separate = clapRender(input, 512, automation);
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    ASSERT_TRUE(clap.start());
    Channels shared(2, std::vector<float>(input[0].size()));
    for (std::uint32_t done = 0; done < 4096; done += 512) {
        claphost::Events events;
        for (const auto& event : automation) {
            if (event.header.time >= done && event.header.time < done + 512)
                events.add(event.header.time - done, event.param_id, event.value);
        }
        const float* in[2] = {input[0].data() + done, input[1].data() + done};
        float* out[2] = {shared[0].data() + done, shared[1].data() + done};
        ASSERT_EQ(clap.process(in, out, 512, &events, /*inPlace=*/true), CLAP_PROCESS_CONTINUE);
    }
    expectSameOutput(separate, shared);
}

// After reset the instance sounds exactly as a new one with the same values:
// empty lines, the sweep restarted; the values themselves stay.
TEST(ClapRender, ResetSoundsLikeANewInstanceWithTheSameValues) {
    const Channels input = noiseInput(6000);
    const Automation settings = {paramEvent(0, kRate, 0.7), paramEvent(0, kMax, 0.4),
                                 paramEvent(0, kMin, 0.1), paramEvent(0, kFeedback, 0.9)};
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    ASSERT_TRUE(clap.start());
    clap.render(input, 512, settings);  // fills the lines, moves the sweep
    clap.plugin()->reset(clap.plugin());
    EXPECT_EQ(clap.value(kFeedback), static_cast<double>(0.9f));
    expectSameOutput(vst2Render(input, settings), clap.render(input, 512));
}

// flush applies values outside processing: the next block starts with them.
TEST(ClapRender, FlushAppliesValuesBeforeTheNextBlock) {
    const Channels input = noiseInput(2048);
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    claphost::Events events;
    events.add(0, kPhase, 0.25);
    events.add(0, kSwap, 0.9);
    // Inactive: from the main thread.
    clap.params()->flush(clap.plugin(), events.list(), events.output());
    EXPECT_EQ(clap.value(kPhase), 0.25);
    ASSERT_TRUE(clap.start());
    claphost::Events more;
    more.add(0, kRate, 0.5);
    // Active, not inside process: from the audio thread.
    clap.params()->flush(clap.plugin(), more.list(), more.output());
    EXPECT_EQ(more.pushed, 0u);
    const Automation same = {paramEvent(0, kPhase, 0.25), paramEvent(0, kSwap, 0.9),
                             paramEvent(0, kRate, 0.5)};
    expectSameOutput(vst2Render(input, same), clap.render(input, 256));
}

// A block of 0 frames still carries its events; a block without usable audio
// ports is an error that writes nothing, not a crash.
TEST(ClapRender, EmptyAndPortlessBlocks) {
    claphost::Host host;
    claphost::Instance clap(library(), kPluginId, host);
    ASSERT_TRUE(clap.start());
    claphost::Events events;
    events.add(0, kFeedback, 0.5);
    float sample[2] = {0.0f, 0.0f};
    const float* in[2] = {&sample[0], &sample[1]};
    float* out[2] = {&sample[0], &sample[1]};
    EXPECT_EQ(clap.process(in, out, 0, &events), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(clap.value(kFeedback), 0.5);

    clap_process call;
    std::memset(&call, 0, sizeof call);
    call.frames_count = 64;
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), &call), CLAP_PROCESS_ERROR);
    clap_audio_buffer mono{const_cast<float**>(in), nullptr, 1, 0, 0};
    call.audio_inputs = &mono;
    call.audio_outputs = &mono;
    call.audio_inputs_count = 1;
    call.audio_outputs_count = 1;
    call.frames_count = 1;
    EXPECT_EQ(clap.plugin()->process(clap.plugin(), &call), CLAP_PROCESS_ERROR);
}

}  // namespace
