// orvane render: what it writes equals the plug-in's own output.

#include <sndfile.h>

#include <cmath>

#include "flanger/flanger_parameter_index.h"
#include "framework/vst2_abi.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

// Settings reach orvane as text, but the reference render gets them as index and value pairs, so
// this test checks that name lookup, case and spaces, and bare indices all land on the same
// parameters.
TEST(Render, OutputEqualsThePluginDrivenDirectly) {
    ScratchFolder folder;
    const Channels input = {noise(10000, 1), noise(10000, 2)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    // By name, by a name with a space and other case, and by index.
    const RunResult run = runOrvane({"render", "in.wav", "out.wav", "--set", "feedback=0.5",
                                     "--set", "L/R PHASE=0.3", "--set", "1=0.1", "--block", "256"},
                                    folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = readAudio(folder / "out.wav");
    EXPECT_EQ(output.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(output.sampleRate, kSampleRate);
    // The block size of 256 matches the --block given to orvane, so both renders split the audio
    // at the same frames; the expectation pairs the bare index 1 with flanger::kMin.
    const Channels expected = referenceRender(
        input, kSampleRate, 256,
        {{flanger::kFeedback, 0.5f}, {flanger::kPhase, 0.3f}, {flanger::kMin, 0.1f}});
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
}

// A one-channel file feeds the same samples to both plug-in inputs, and the output keeps the
// plug-in's two outputs.
TEST(Render, MonoInputFeedsBothInputsAndGivesStereo) {
    ScratchFolder folder;
    const std::vector<float> mono = noise(5000, 3);
    writeAudio(folder / "mono.wav", {mono}, kSampleRate);
    const RunResult run =
        runOrvane({"render", "mono.wav", "out.wav", "--set", "l/r phase=1"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    // No --block is passed to orvane, so 512 here is the block size orvane is expected to use by
    // default; a different default would split the audio differently and the samples could differ.
    const Channels expected =
        referenceRender({mono, mono}, kSampleRate, 512, {{flanger::kPhase, 1.0f}});
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
}

TEST(Render, BlockSizeThatDoesNotDivideTheLengthKeepsEveryFrame) {
    ScratchFolder folder;
    // 10007 = 10 blocks of 1000 and one of 7; at 48 kHz, which the plug-in is told.
    const Channels input = {noise(10007, 4), noise(10007, 5)};
    writeAudio(folder / "in.wav", input, 48000);
    const RunResult run = runOrvane(
        {"render", "in.wav", "out.wav", "--block", "1000", "--set", "rate=0.9"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = readAudio(folder / "out.wav");
    EXPECT_EQ(output.sampleRate, 48000);
    ASSERT_EQ(output.channels.size(), 2u);
    // The reference is told 48000 too; the rate setting only matches if orvane tells the plug-in
    // the file's rate.
    const Channels expected = referenceRender(input, 48000, 1000, {{flanger::kRate, 0.9f}});
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
}

TEST(Render, AutomationRampsAtBlockBoundariesAndReachesItsEndValue) {
    ScratchFolder folder;
    // The 0.25 s in the comment implies kSampleRate is 44100, so 11025 frames make 22 blocks of
    // 512, the last starting at frame 10752.
    const Channels input = {noise(11025, 6), noise(11025, 7)};  // 0.25 s
    writeAudio(folder / "in.wav", input, kSampleRate);
    const RunResult run = runOrvane({"render", "in.wav", "out.wav", "--automate",
                                     "feedback=0:0,0.2:0.8", "--automate", "rate=0.05:0.1,0.1:0.6"},
                                    folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The same ramps as orvane computes them: linear in double precision,
    // rounded to float, held before the first and after the last point.
    const auto ramp = [](double t, double t0, double v0, double t1, double v1) {
        if (t <= t0) return static_cast<float>(v0);
        if (t >= t1) return static_cast<float>(v1);
        return static_cast<float>(v0 + (t - t0) / (t1 - t0) * (v1 - v0));
    };
    // The value is taken once per block, at the block's first frame, and held for the whole block:
    // frame 512 gives t of about 0.0116 s and feedback of about 0.046.
    const BlockAutomation automation = [&](int64_t frame) {
        const double t = static_cast<double>(frame) / kSampleRate;
        return std::vector<std::pair<int32_t, float>>{
            {flanger::kFeedback, ramp(t, 0.0, 0.0, 0.2, static_cast<double>(0.8f))},
            {flanger::kRate,
             ramp(t, 0.05, static_cast<double>(0.1f), 0.1, static_cast<double>(0.6f))}};
    };
    // There are no fixed settings, so every parameter change comes from the automation callback.
    const Channels expected = referenceRender(input, kSampleRate, 512, {}, automation);
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
    // The report shows the end values: 0.8 and 0.6, displayed as 80 % and 2.4 Hz.
    EXPECT_TRUE(contains(run.out, "5  Feedback   %        0.800000  80.00000")) << run.out;
    EXPECT_TRUE(contains(run.out, "0  Rate       Hz       0.600000  2.400000")) << run.out;
}

// A constant 0.5 gives 20 * log10(0.5), about -6.02 dB, which prints as -6.0; the output peak
// depends on the plug-in and is left unchecked.
TEST(Render, ReportsDurationPeaksSpeedAndWhereTheFileIs) {
    ScratchFolder folder;
    // A constant 0.5 on both channels: a peak of -6.0 dBFS in.
    writeAudio(folder / "in.wav",
               {std::vector<float>(22050, 0.5f), std::vector<float>(22050, 0.5f)}, kSampleRate);
    const RunResult run = runOrvane({"render", "in.wav", "out.wav"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 22050 frames at 44100 Hz make 0.500 s.
    EXPECT_TRUE(contains(run.out, "Duration   0.500 s (22050 frames)")) << run.out;
    EXPECT_TRUE(contains(run.out, "Peak       in -6.0 dBFS, out ")) << run.out;
    // The speed figure varies from run to run, so only its unit is checked.
    EXPECT_TRUE(contains(run.out, "x real time")) << run.out;
    EXPECT_TRUE(
        contains(run.out, "Wrote      " + (folder / "out.wav") + " (stereo, 32-bit float WAV)"))
        << run.out;
    EXPECT_TRUE(run.err.empty()) << run.err;  // no progress bar off a terminal
}

TEST(Render, DemoWritesANonSilentStereoFileAndSaysWhere) {
    ScratchFolder folder;
    const RunResult run = runOrvane({"render", "--demo"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Wrote      " + (folder / "orvane-demo.wav"))) << run.out;
    const Audio output = readAudio(folder / "orvane-demo.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_EQ(output.sampleRate, kSampleRate);
    // The demo is six seconds long at the test rate; only the left channel's length is checked.
    EXPECT_EQ(output.channels[0].size(), 6u * kSampleRate);
    for (const auto& channel : output.channels) {
        double peak = 0.0;
        double energy = 0.0;
        for (float sample : channel) {
            ASSERT_TRUE(std::isfinite(sample));
            peak = std::max(peak, static_cast<double>(std::fabs(sample)));
            energy += static_cast<double>(sample) * sample;
        }
        // A peak below 1.0 means no sample reached full scale.
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(peak, 1.0);
        EXPECT_GT(std::sqrt(energy / channel.size()), 0.01);  // not silent: RMS above -40 dBFS
    }
    // The two channels differ: the right channel's sweep runs behind the left's.
    EXPECT_FALSE(sameSamples(output.channels[0], output.channels[1]));
}

// With no input file, the first name after --demo is the output file, and --quiet leaves stdout
// empty.
TEST(Render, DemoTakesAnOutputNameAndSettings) {
    ScratchFolder folder;
    const RunResult run = runOrvane(
        {"render", "--demo", "mine.flac", "--set", "feedback=0", "--quiet"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // A FLAC file with no --bits is written as 24-bit PCM.
    EXPECT_EQ(readAudio(folder / "mine.flac").format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

// Each case starts from a mono 16-bit FLAC input, so the format of the output cannot be copied
// from the input; the container follows the extension in any case, and the sample type follows
// --bits.
TEST(Render, OutputFormatFollowsTheExtensionAndBits) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
        int format;
    } kCases[] = {
        {"out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"out.wav", {"--bits", "16"}, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"out.WAV", {"--bits=24"}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"out.aiff", {}, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.flac", {"--bits", "16"}, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"out.ogg", {}, SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    };
    for (const auto& c : kCases) {
        // The trace names the case, for example "out.wav --bits", so a failure inside the loop
        // says which row it was.
        SCOPED_TRACE(std::string(c.name) + (c.extra.empty() ? "" : " " + c.extra[0]));
        ScratchFolder folder;
        writeAudio(folder / "in.flac", {noise(4410, 8)}, kSampleRate,
                   SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        std::vector<std::string> arguments = {"render", "in.flac", c.name};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const RunResult run = runOrvane(arguments, folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Audio output = readAudio(folder / c.name);
        EXPECT_EQ(output.format, c.format);
        ASSERT_EQ(output.channels.size(), 2u);
        // 4410 frames in means 4410 frames out in every format, lossy Ogg Vorbis included.
        EXPECT_EQ(output.channels[0].size(), 4410u);
    }
}

// The gain plug-in has one input and one output, so the two file channels are mixed down to one
// input and the output file is mono.
TEST(Render, StereoFileThroughAMonoPluginGivesTheAverage) {
    ScratchFolder folder;
    const Channels input = {noise(3000, 9), noise(3000, 10)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    const RunResult run =
        runOrvane({"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_GAIN, "--set", "gain=1"},
                  folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 1u);
    std::vector<float> expected(3000);
    // With gain 1 the plug-in passes its input through, so each output sample is the plain
    // average: samples 0.2 and 0.4 give 0.3.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = 0.5f * (input[0][i] + input[1][i]);
    EXPECT_TRUE(sameSamples(expected, output.channels[0]));
}

}  // namespace
}  // namespace endtoend
