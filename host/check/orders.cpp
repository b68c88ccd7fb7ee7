// Calls in the orders real hosts make them, not only the textbook one:
// processing before the setup, a sample-rate change while on, blocks larger
// than announced, mains off and on between blocks, and a block size that
// changes on every call.

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

// Processes `frames` frames of noise in blocks of `block` and fails when the
// output is not finite; `when` says where, for the report.
void processFinite(Subject& subject, AEffect* effect, size_t frames, int32_t block,
                   const std::string& when) {
    // The noise is made again with seed 161 on each call, so a given frame count always gives the
    // same input. The step is recorded before processing so that a crash names this call.
    step("processReplacing " + when);
    const Channels output = runThrough(effect, noiseChannels(subject.inputs(), frames, 161), frames,
                                       block, subject.outputs());
    const std::string bad = firstNonFinite(output);
    if (!bad.empty()) fail("output not finite " + when + " at " + bad);
}

// Uses two instances. The first gets no setup at all. The second gets only the rate, then the
// block size with mains still off, and then a full start, so each stage runs in the state left by
// the one before.
std::string checkEarlyCalls(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    // Nothing given at all: parameters read and a block processed.
    AEffect* effect = subject.open();
    step("getParameter of every parameter before any setup");
    // The values read are thrown away; only a crash or a hang would show up here.
    for (int32_t i = 0; i < effect->numParams; ++i) (void)effect->getParameter(effect, i);
    processFinite(subject, effect, kBlock, kBlock, "before sample rate, block size and mains on");
    Subject::close(effect);
    // The sample rate only.
    effect = subject.open();
    step("effSetSampleRate 48000");
    Subject::dispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    processFinite(subject, effect, kBlock, kBlock, "after the sample rate only");
    // The rate and size, but mains never switched on.
    step(format("effSetBlockSize %d", kBlock));
    Subject::dispatch(effect, effSetBlockSize, 0, kBlock);
    processFinite(subject, effect, kBlock, kBlock, "before mains on");
    // And a proper start afterwards still works.
    Subject::start(effect);
    processFinite(subject, effect, 8 * kBlock, kBlock, "after a proper start that followed");
    Subject::stop(effect);
    Subject::close(effect);
    return "parameters and processing before any setup, after the rate only, before mains on";
}

// Mains stay on throughout. Before each rate is dispatched, setHostTiming is called with the new
// rate and kBlock, and every rate gets 16 blocks of noise.
std::string checkRateChange(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    Subject::start(effect, kBlock, 44100.0f);
    processFinite(subject, effect, 16 * kBlock, kBlock, "at 44100 Hz");
    for (float rate : {96000.0f, 22050.0f, 192000.0f, 11025.0f, 8000.0f}) {
        step(format("effSetSampleRate %.0f while on", rate));
        setHostTiming(rate, kBlock);
        Subject::dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
        processFinite(subject, effect, 16 * kBlock, kBlock,
                      format("after a change to %.0f Hz while on", rate));
    }
    Subject::stop(effect);
    Subject::close(effect);
    return "44.1 to 96, 22.05, 192, 11.025 and 8 kHz without mains off, finite output";
}

// After four blocks of the announced 256 frames, each call is a single block larger than
// announced: 257, 1024 and then 4096 frames.
std::string checkOversizedBlock(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    constexpr int32_t kAnnounced = 256;
    Subject::start(effect, kAnnounced);
    processFinite(subject, effect, 4 * kAnnounced, kAnnounced, "in blocks of the announced size");
    for (int32_t block : {kAnnounced + 1, 4 * kAnnounced, 16 * kAnnounced}) {
        processFinite(subject, effect, static_cast<size_t>(block), block,
                      format("in a block of %d frames after announcing %d", block, kAnnounced));
    }
    Subject::stop(effect);
    Subject::close(effect);
    return "blocks of 257, 1024 and 4096 frames after announcing 256: nothing written past them, "
           "finite output";
}

// Each round stops the instance and dispatches effMainsChanged 1 directly instead of calling
// Subject::start. The block size and rate are therefore not sent again before the round's one
// block.
std::string checkMainsToggle(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    Subject::start(effect);
    constexpr int kRounds = 50;
    for (int round = 0; round < kRounds; ++round) {
        Subject::stop(effect);
        step("effMainsChanged on");
        Subject::dispatch(effect, effMainsChanged, 0, 1);
        processFinite(subject, effect, kBlock, kBlock, "after mains off and on");
    }
    Subject::stop(effect);
    Subject::close(effect);
    return format("%d times mains off and on between blocks, finite output", kRounds);
}

// Block sizes come from an Xorshift32 seeded by mixedSeed of the run's seed, so the same seed
// replays the same 300 sizes, each 1 + below(random, 2048).
std::string checkRandomBlocks(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    constexpr int32_t kMaxBlock = 2048;
    Subject::start(effect, kMaxBlock);
    Xorshift32 random(mixedSeed(runOptions().seed));
    constexpr int kCalls = 300;
    // A single noise buffer of the largest block size serves every call, and each call processes
    // its first `block` frames.
    const Channels input = noiseChannels(subject.inputs(), kMaxBlock, 171);
    for (int call = 0; call < kCalls; ++call) {
        const auto block = static_cast<int32_t>(1 + below(random, kMaxBlock));
        step(format("processReplacing, call %d, a block of %d frames", call + 1, block));
        const Channels output =
            runThrough(effect, input, static_cast<size_t>(block), block, subject.outputs());
        const std::string bad = firstNonFinite(output);
        if (!bad.empty())
            fail(format("call %d, a block of %d frames: output not finite at ", call + 1, block) +
                 bad);
    }
    Subject::stop(effect);
    Subject::close(effect);
    return format("%d calls of 1 to %d frames (seed %u), finite output", kCalls, kMaxBlock,
                  runOptions().seed);
}

}  // namespace

// The order of the list is the order in which the checks are registered.
std::vector<Check> orderChecks() {
    return {
        {"early-calls",
         "getParameter and processing before the sample rate, block size or mains on were given",
         false, checkEarlyCalls},
        {"rate-change", "sample-rate changes without mains off between them", false,
         checkRateChange},
        {"oversized-block", "blocks larger than the size announced with effSetBlockSize", false,
         checkOversizedBlock},
        {"mains-toggle", "mains off and on between blocks", false, checkMainsToggle},
        {"random-blocks", "a random block size on every call, from a seed", false,
         checkRandomBlocks},
    };
}

}  // namespace orvane::check
