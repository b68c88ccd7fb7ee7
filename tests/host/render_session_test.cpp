// orvane render's session options, end to end: tails after the input, a
// plug-in's latency taken out, and dither for integer files. Below them,
// the two pieces that decide those (the output shaper and the dither) on
// signals whose answer is exact.

#include <sndfile.h>

#include <cmath>
#include <functional>

#include "flanger/flanger_parameter_index.h"
#include "host/render/dither.h"
#include "host/render/output_shaper.h"
#include "tests/host/host_test_support.h"

namespace endtoend {
namespace {

constexpr int kLatency = 100;  // the latency stand-in's delay, in samples

std::vector<float> padded(std::vector<float> samples, size_t zeros) {
    samples.insert(samples.end(), zeros, 0.0f);
    return samples;
}

std::vector<float> head(const std::vector<float>& samples, size_t length) {
    return std::vector<float>(samples.begin(),
                              samples.begin() + static_cast<std::ptrdiff_t>(length));
}

TEST(Tail, FixedTailIsThePluginsOutputForSilenceAfterTheInput) {
    ScratchFolder folder;
    const Channels input = {noise(5000, 1), noise(5000, 2)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    const RunResult run = runOrvane(
        {"render", "in.wav", "out.wav", "--set", "feedback=0.9", "--tail", "0.5"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 0.5 s is 22050 frames; the flanger's output is the same for any block split.
    const Channels expected = referenceRender({padded(input[0], 22050), padded(input[1], 22050)},
                                              kSampleRate, 512, {{flanger::kFeedback, 0.9f}});
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(expected[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(expected[1], output.channels[1]));
    EXPECT_TRUE(contains(run.out, "Tail       0.500 s (22050 frames), as asked")) << run.out;
    EXPECT_TRUE(contains(run.out, "Duration   0.113 s (5000 frames)")) << run.out;
}

TEST(Tail, AutomaticTailEndsWhereTheOutputFallsBelowMinus120DecibelsForASecond) {
    ScratchFolder folder;
    // An impulse into 90 % feedback rings on for a while.
    std::vector<float> impulse(20, 0.0f);
    impulse[5] = 1.0f;
    writeAudio(folder / "in.wav", {impulse, impulse}, kSampleRate);
    const RunResult run = runOrvane(
        {"render", "in.wav", "out.wav", "--set", "feedback=0.9", "--tail", "auto"}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const size_t longEnough = 20 * kSampleRate;
    const Channels reference =
        referenceRender({padded(impulse, longEnough), padded(impulse, longEnough)}, kSampleRate,
                        512, {{flanger::kFeedback, 0.9f}});
    // The last frame at or above 1e-6 on either channel ends the tail, and a
    // full second below it follows.
    size_t last = 0;
    for (size_t i = 0; i < reference[0].size(); ++i) {
        if (std::fabs(reference[0][i]) >= 1e-6f || std::fabs(reference[1][i]) >= 1e-6f) last = i;
    }
    ASSERT_GT(last, impulse.size());
    ASSERT_LT(last + kSampleRate, reference[0].size());
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(head(reference[0], last + 1), output.channels[0]));
    EXPECT_TRUE(sameSamples(head(reference[1], last + 1), output.channels[1]));
    EXPECT_TRUE(contains(run.out, "(" + std::to_string(last + 1 - impulse.size()) +
                                      " frames), until the output stayed below -120 dBFS for 1 s"))
        << run.out;
}

TEST(Latency, ReportedDelayIsTakenOutAndTheEndRenderedOnTheSilenceAfter) {
    ScratchFolder folder;
    const Channels input = {noise(3000, 3), noise(3000, 4)};
    writeAudio(folder / "in.wav", input, kSampleRate);
    RunResult run =
        runOrvane({"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_LATENCY}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The stand-in only delays: aligned, its output is the input.
    Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.channels.size(), 2u);
    EXPECT_TRUE(sameSamples(input[0], output.channels[0]));
    EXPECT_TRUE(sameSamples(input[1], output.channels[1]));
    EXPECT_TRUE(contains(run.out, "Latency    100 frames, compensated")) << run.out;

    // Its tail size (100) gives the automatic tail: silence once aligned.
    run = runOrvane(
        {"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_LATENCY, "--tail", "auto"},
        folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    output = readAudio(folder / "out.wav");
    EXPECT_TRUE(sameSamples(padded(input[0], 100), output.channels.at(0)));
    EXPECT_TRUE(contains(run.out, "Tail       0.002 s (100 frames), the length the plug-in gives"))
        << run.out;

    run = runOrvane({"render", "in.wav", "out.wav", "--plugin", TEST_PLUGIN_LATENCY, "--block",
                     "64", "--no-latency-compensation"},
                    folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    output = readAudio(folder / "out.wav");
    std::vector<float> expected(kLatency, 0.0f);
    expected.insert(expected.end(), input[1].begin(), input[1].end() - kLatency);
    EXPECT_TRUE(sameSamples(expected, output.channels.at(1)));
    EXPECT_TRUE(contains(run.out, "Latency    100 frames, not compensated")) << run.out;
}

// A 16-bit render, dithered or not, against the same render in float.
struct DitherRuns {
    std::vector<float> exact, dithered, plain;
};

DitherRuns renderThreeWays(const ScratchFolder& folder, const std::string& bits,
                           const Channels& input) {
    writeAudio(folder / "in.wav", input, kSampleRate);
    DitherRuns runs;
    for (const auto& [name, extra] :
         {std::pair<std::string, std::vector<std::string>>{"exact.wav", {}},
          {"dithered.wav", {"--bits", bits, "--seed", "7"}},
          {"plain.wav", {"--bits", bits, "--no-dither"}}}) {
        std::vector<std::string> arguments = {"render",         "in.wav", name,    "--plugin",
                                              TEST_PLUGIN_GAIN, "--set",  "gain=1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const RunResult run = runOrvane(arguments, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::vector<float> samples = readAudio(folder / name).channels.at(0);
        (name == "exact.wav"      ? runs.exact
         : name == "dithered.wav" ? runs.dithered
                                  : runs.plain) = samples;
    }
    return runs;
}

TEST(Dither, SixteenBitOutputDiffersByAtMostOneStepWithTriangularNoise) {
    ScratchFolder folder;
    std::vector<float> signal = noise(88200, 5);
    for (float& sample : signal) sample *= 0.5f;
    const DitherRuns runs = renderThreeWays(folder, "16", {signal});
    ASSERT_EQ(runs.dithered.size(), signal.size());
    const double step = 1.0 / 32768;
    double sum = 0.0, squares = 0.0;
    size_t changed = 0;
    for (size_t i = 0; i < signal.size(); ++i) {
        ASSERT_LE(std::fabs(runs.dithered[i] - runs.plain[i]), step) << "at " << i;
        // Undithered, each sample is the nearest step (not the one below).
        ASSERT_LE(std::fabs(runs.plain[i] - runs.exact[i]), step / 2) << "at " << i;
        const double error = (static_cast<double>(runs.dithered[i]) - runs.exact[i]) / step;
        sum += error;
        squares += error * error;
        changed += runs.dithered[i] != runs.plain[i];
    }
    // The error of TPDF dither plus rounding: mean 0, variance 1/6 + 1/12 =
    // 1/4 of a step squared; with 88200 samples both are within 0.01.
    EXPECT_NEAR(sum / signal.size(), 0.0, 0.01);
    EXPECT_NEAR(squares / signal.size(), 0.25, 0.01);
    EXPECT_GT(changed, signal.size() / 10);

    // The same seed gives the same file; another seed another one.
    for (const auto& [seed, same] : {std::pair{"7", true}, std::pair{"8", false}}) {
        const RunResult run =
            runOrvane({"render", "in.wav", "again.wav", "--plugin", TEST_PLUGIN_GAIN, "--set",
                       "gain=1", "--bits", "16", "--seed", seed},
                      folder.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(static_cast<bool>(
                      sameSamples(runs.dithered, readAudio(folder / "again.wav").channels.at(0))),
                  same)
            << "seed " << seed;
    }

    // The largest seed a report can give is taken back; a seed that is not
    // a whole number from 0 to 2^64 - 1 is refused.
    EXPECT_EQ(
        runOrvane({"render", "in.wav", "big.wav", "--bits", "16", "--seed", "18446744073709551615"},
                  folder.path())
            .exitCode,
        0);
    for (const char* bad : {"18446744073709551616", "-1", "1.5", ""}) {
        const RunResult run =
            runOrvane({"render", "in.wav", "bad.wav", "--seed", bad}, folder.path());
        EXPECT_EQ(run.exitCode, 2) << bad;
        EXPECT_TRUE(contains(run.err, "is not a whole number from 0 to 18446744073709551615"))
            << run.err;
    }
}

TEST(Dither, KeepsASignalBelowOneStepAudibleAndSilenceSilent) {
    ScratchFolder folder;
    // A sine of a third of a 24-bit step, then silence.
    std::vector<float> signal(20000, 0.0f);
    for (size_t i = 0; i < 10000; ++i) {
        signal[i] = static_cast<float>(std::sin(i * 0.05) / 3.0 / 8388608.0);
    }
    const DitherRuns runs = renderThreeWays(folder, "24", {signal});
    size_t nonZero = 0;
    for (size_t i = 0; i < 10000; ++i) nonZero += runs.dithered[i] != 0.0f;
    EXPECT_GT(nonZero, 1000u);  // without dither every sample rounds to 0
    for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(runs.plain[i], 0.0f);
    for (size_t i = 10000; i < signal.size(); ++i) ASSERT_EQ(runs.dithered[i], 0.0f) << "at " << i;
}

TEST(Dither, LandsOnTheOutputGridAndClampsAtFullScale) {
    orvane::Quantizer dither(16, true, 1);
    std::vector<float> samples = {1.5f, -1.5f, 1.0f, -1.0f, 0.25f, 0.0f, NAN, INFINITY, 1e-9f};
    dither.apply(samples.data(), static_cast<int64_t>(samples.size()));
    EXPECT_EQ(samples[0], 32767.0f / 32768);
    EXPECT_EQ(samples[1], -1.0f);
    EXPECT_EQ(samples[2], 32767.0f / 32768);  // full scale itself is one step too high
    EXPECT_EQ(samples[5], 0.0f);
    EXPECT_TRUE(std::isnan(samples[6]));
    EXPECT_TRUE(std::isinf(samples[7]));
    for (float sample : samples) {
        if (!std::isfinite(sample)) continue;
        EXPECT_EQ(sample * 32768, std::round(sample * 32768)) << sample;
    }
    EXPECT_NEAR(samples[4], 0.25f, 1.0 / 32768);
}

// The shaper on ramps: frame i of the plug-in's output holds the value i + 1.
struct Shaped {
    std::vector<float> frames;
    int64_t tail;
    bool capped;
};

Shaped shape(int64_t latency, const orvane::TailPlan& plan, int64_t input,
             const std::function<float(int64_t)>& output, int64_t block) {
    orvane::OutputShaper shaper(1, latency, plan);
    Shaped shaped;
    const auto sink = [&](const float* frames, int64_t count) {
        shaped.frames.insert(shaped.frames.end(), frames, frames + count);
    };
    int64_t fed = 0;
    while (!shaper.done() && fed < 1000000) {
        if (fed >= input) shaper.endInput(input);
        if (shaper.done()) break;
        std::vector<float> frames;
        const int64_t count = fed < input ? std::min(block, input - fed) : block;
        for (int64_t i = 0; i < count; ++i) frames.push_back(output(fed + i));
        shaper.push(frames.data(), count, sink);
        fed += count;
    }
    shaped.tail = shaper.tailFrames();
    shaped.capped = shaper.capped();
    return shaped;
}

TEST(OutputShaper, DropsTheLatencyAndEndsTheTailAsPlanned) {
    const auto ramp = [](int64_t i) { return static_cast<float>(i + 1); };
    orvane::TailPlan fixed;
    fixed.frames = 5;
    // Loud until frame 30, then quiet but for one loud frame at 40.
    const auto decay = [](int64_t i) { return i < 30 || i == 40 ? 1.0f : 1e-7f; };
    orvane::TailPlan automatic;
    automatic.automatic = true;
    automatic.quietFrames = 20;
    automatic.capFrames = 1000;
    orvane::TailPlan capped = automatic;
    capped.capFrames = 8;
    const struct {
        const char* name;
        int64_t latency;
        orvane::TailPlan plan;
        int64_t input;
        std::function<float(int64_t)> output;
        size_t length;
        float first;
        int64_t tail;
        bool capped;
    } kCases[] = {
        {"no tail", 0, {}, 10, ramp, 10, 1.0f, 0, false},
        {"latency", 7, {}, 10, ramp, 10, 8.0f, 0, false},
        {"latency longer than a block", 9, fixed, 4, ramp, 9, 10.0f, 5, false},
        // The quiet stretch after frame 40 is left out; the one before it kept.
        {"automatic", 0, automatic, 10, decay, 41, 1.0f, 31, false},
        {"automatic with latency", 3, automatic, 10, decay, 38, 1.0f, 28, false},
        {"cap", 0, capped, 10, decay, 18, 1.0f, 8, true},
        {"empty input", 0, fixed, 0, ramp, 5, 1.0f, 5, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (int64_t block : {1, 3, 64}) {
            const Shaped shaped = shape(c.latency, c.plan, c.input, c.output, block);
            ASSERT_EQ(shaped.frames.size(), c.length) << "block " << block;
            EXPECT_EQ(shaped.frames[0], c.first);
            EXPECT_EQ(shaped.tail, c.tail);
            EXPECT_EQ(shaped.capped, c.capped);
        }
    }
}

}  // namespace
}  // namespace endtoend
