// Processing as well-behaved hosts do it.

#include <cmath>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"

namespace orvane::check {

namespace {

// Up to what offline renders use (8192 and more) and beyond, each size
// between, so that a failure can be narrowed to the smallest that fails.
constexpr int32_t kBlockSizes[] = {0, 1, 7, 64, 4096, 8192, 16384, 32768, 65536};
// Equal to the last entry of kBlockSizes, so checkBlockSizes runs every size; the detail string in
// checkBlockSizesUpTo and the check's description list the sizes by hand and change with the
// table.
constexpr int32_t kLargestBlock = 65536;
constexpr double kSilence = 1e-5;     // -100 dBFS: counts as silence
constexpr double kQuietTail = 1e-4;   // -80 dBFS: a tail this quiet has decayed
constexpr double kSameOutput = 1e-6;  // float rounding in an accumulation

// Prefers processReplacing; with only process, blocks go through process, which is why the outputs
// are zeroed before each call below.
ProcessProc replacingOrProcess(AEffect* effect) {
    return effect->processReplacing != nullptr ? effect->processReplacing : effect->process;
}

std::string dbfs(double amplitude) { return decibels(amplitude); }

// Test signals, a quarter second each at 44.1 kHz.
constexpr size_t kPart = 11025;
// Six parts: noise, square, sweep, clicks, DC and silence, 66150 frames in all.
constexpr size_t kTestSignalFrames = 6 * kPart;
// Builds one mono sequence part by part and gives every channel a copy of it.
Channels testSignals(int32_t channels) {
    std::vector<float> signal;
    const std::vector<float> hiss = noise(kPart, 5, 0.5f);
    signal.insert(signal.end(), hiss.begin(), hiss.end());
    for (size_t i = 0; i < kPart; ++i)
        signal.push_back((i / 220) % 2 == 0 ? 1.0f : -1.0f);  // 100 Hz square
    // Exponential sweep with ratio 1000: the phase is 2π·20·T/ln 1000·(e^(t/T·ln 1000) − 1), whose
    // rate of change is 20 Hz at t = 0 and 20·1000 = 20 kHz at t = T.
    for (size_t i = 0; i < kPart; ++i) {                      // sine sweep, 20 Hz to 20 kHz
        const double t = static_cast<double>(i) / kSampleRate;
        const double seconds = static_cast<double>(kPart) / kSampleRate;
        signal.push_back(
            static_cast<float>(std::sin(2.0 * M_PI * 20.0 * seconds / std::log(1000.0) *
                                        (std::exp(t / seconds * std::log(1000.0)) - 1.0))));
    }
    // A unit impulse every 1000 samples: 12 clicks, at 0, 1000, …, 11000.
    for (size_t i = 0; i < kPart; ++i) signal.push_back(i % 1000 == 0 ? 1.0f : 0.0f);  // clicks
    signal.insert(signal.end(), kPart, 1.0f);  // full-scale DC
    signal.insert(signal.end(), kPart, 0.0f);  // silence
    return Channels(static_cast<size_t>(channels), signal);
}

// Processes the blocks of kBlockSizes up to `limit` frames.
std::string checkBlockSizesUpTo(const std::string& path, int32_t limit) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    // Keeps the largest block given to start at 1 frame or more even when `limit` is 0.
    Subject::start(effect, std::max(limit, 1));
    const ProcessProc process = replacingOrProcess(effect);
    bool inputsWritten = false;
    for (int32_t frames : kBlockSizes) {
        if (frames > limit) break;
        // Fresh noise per size with a fixed seed, so every run and every isolated round feeds the
        // same samples.
        const Channels input = noiseChannels(subject.inputs(), static_cast<size_t>(frames), 31);
        Buffers in(subject.inputs(), frames);
        Buffers out(subject.outputs(), frames);
        in.copyFrom(input, 0, frames);
        // Zeroed so that process, which adds into its outputs, starts from silence like
        // processReplacing.
        out.fill(0.0f);
        step(format("a block of %d frames", frames));
        sendBlock(frames);
        process(effect, in.pointers(), out.pointers(), frames);
        // Counts samples changed beyond the block's end in the output buffers.
        const int32_t damaged = out.damagedAfter(frames);
        if (damaged > 0)
            fail(format("a block of %d frames: %d samples written past its end", frames, damaged));
        Channels output;
        Channels given;
        for (int32_t c = 0; c < subject.outputs(); ++c)
            output.emplace_back(out.channel(c), out.channel(c) + frames);
        for (int32_t c = 0; c < subject.inputs(); ++c)
            given.emplace_back(in.channel(c), in.channel(c) + frames);
        // Writing into the inputs, inside the block or past it, is only noted here and reported as
        // a warning after all sizes, not a failure.
        if (in.damagedAfter(frames) > 0 || largestDifference(input, given) != 0.0)
            inputsWritten = true;
        // Empty when every sample is finite, otherwise where the first non-finite sample lies.
        const std::string bad = firstNonFinite(output);
        if (!bad.empty()) fail(format("a block of %d frames: output not finite at ", frames) + bad);
    }
    Subject::stop(effect);
    Subject::close(effect);
    if (inputsWritten) warn("the plug-in writes into its input buffers (hosts may reuse them)");
    // The same detail whatever `limit` is; smallestFailingBlock reads only the verdict of each
    // round.
    return "0, 1, 7, 64, 4096, 8192, 16384, 32768 and 65536 frames";
}

std::string checkBlockSizes(const std::string& path) {
    return checkBlockSizesUpTo(path, kLargestBlock);
}

// After block-sizes failed: the same check again in processes of its own,
// each going up to one size further, to find the smallest that fails (a
// heap corrupted by one block is often found only at a later call).
std::string smallestFailingBlock(const std::string& path, const Limits& limits) {
    // -1 means no size has passed yet, since 0 frames is itself a size.
    int32_t passed = -1;
    for (int32_t frames : kBlockSizes) {
        // Each round starts from a fresh process, so damage from an earlier round cannot carry
        // into this one.
        const Outcome outcome =
            runIsolated([&] { return checkBlockSizesUpTo(path, frames); }, limits);
        // After SIGINT or SIGTERM no narrowing is reported.
        if (interruption() != 0) return "";
        if (outcome.verdict == Verdict::kPass) {
            passed = frames;
            continue;
        }
        // Any ending other than a pass or a fail, a skip for one, gives no narrowing; crashes and
        // timeouts reach here as fails. Example: 0, 1 and 7 pass and 64 fails, giving "64 frames
        // (up to 7 passed)"; if 0 fails, the first form is used.
        if (outcome.verdict != Verdict::kFail) return "";
        return passed < 0 ? format("the smallest block that fails: %d frames", frames)
                          : format("the smallest block that fails: %d frames (up to %d passed)",
                                   frames, passed);
    }
    // Reached when every isolated round passed, though the whole check had failed.
    return "run again up to each size, every size passed: the failure does not repeat";
}

std::string checkInPlace(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    if (subject.inputs() != subject.outputs()) {
        skip(format("in-place processing needs as many inputs as outputs (%d in, %d out)",
                    subject.inputs(), subject.outputs()));
    }
    // One second of noise, the same seed on each run, processed once into separate buffers as the
    // reference.
    const Channels input = noiseChannels(subject.inputs(), 44100, 41);
    const Channels separate = repeatableOutput(subject, input, 44100);

    AEffect* effect = subject.open();
    if (effect->processReplacing == nullptr) skip("the plug-in offers no processReplacing");
    Subject::start(effect);
    Channels shared = input;
    Buffers buffers(subject.inputs(), kBlock);
    // Walks the input in kBlock steps; the last block is shorter when the length is not a multiple
    // of kBlock.
    for (size_t done = 0; done < input[0].size(); done += kBlock) {
        const auto count = static_cast<int32_t>(std::min<size_t>(kBlock, input[0].size() - done));
        // Refills the shared buffers with fresh input, since the previous call left its output in
        // them.
        buffers.copyFrom(input, done, count);
        step("processReplacing with the outputs in the input buffers");
        sendBlock(count);
        effect->processReplacing(effect, buffers.pointers(), buffers.pointers(), count);
        for (int32_t c = 0; c < subject.inputs(); ++c) {
            // Collects the block's output into `shared` at the block's own offset.
            std::copy(buffers.channel(c), buffers.channel(c) + count,
                      shared[c].begin() + static_cast<std::ptrdiff_t>(done));
        }
    }
    Subject::stop(effect);
    Subject::close(effect);
    // No tolerance: the same input and start must give identical samples whether or not the
    // buffers are shared.
    const double difference = largestDifference(separate, shared);
    if (difference != 0.0) {
        fail(format("in-place output differs from output in separate buffers by up to %g",
                    difference));
    }
    return "identical to processing into separate buffers";
}

std::string checkProcessAgreesWithReplacing(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    // A probe instance only to see which of the two entry points exist; it is closed before the
    // real runs.
    AEffect* probe = subject.open();
    const bool both = probe->process != nullptr && probe->processReplacing != nullptr;
    Subject::close(probe);
    if (!both) skip("the plug-in offers only one of process and processReplacing");

    const Channels input = noiseChannels(subject.inputs(), 44100, 51);
    const Channels replaced = repeatableOutput(subject, input, 44100);
    // process adds into whatever the outputs hold: here a quiet noise.
    const Channels before = noiseChannels(subject.outputs(), 44100, 61, 0.25f);
    const Channels accumulated = freshOutput(subject, input, 44100, true, &before);
    // What process should produce: the preloaded outputs plus processReplacing's output, sample by
    // sample.
    Channels expected = before;
    for (size_t c = 0; c < expected.size(); ++c) {
        for (size_t i = 0; i < expected[c].size(); ++i) expected[c][i] += replaced[c][i];
    }
    // Three outcomes: adding passes, overwriting passes with a warning, anything else fails;
    // kSameOutput absorbs rounding in the addition.
    const double adding = largestDifference(expected, accumulated);
    if (adding <= kSameOutput) return "process adds exactly what processReplacing writes";
    const double overwriting = largestDifference(replaced, accumulated);
    if (overwriting <= kSameOutput) {
        warn(
            "process overwrites its outputs as processReplacing does instead of adding to them "
            "(hosts that still call process lose what their buffers held)");
        return "process gives what processReplacing gives";
    }
    fail(
        format("process differs from processReplacing: by up to %g from its output added to the "
               "buffers, %g from its output alone",
               adding, overwriting));
}

std::string checkSilence(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    // 11025 frames; the checks below count their lengths in these windows.
    constexpr size_t kWindow = 11025;  // a quarter second
    // Silence from a fresh instance.
    AEffect* effect = subject.open();
    Subject::start(effect);
    step("processReplacing, silence from the start");
    const Channels quiet =
        runThrough(effect, Channels(subject.inputs(), std::vector<float>(4 * kWindow, 0.0f)),
                   4 * kWindow, kBlock, subject.outputs());
    // Only the last quarter second of the first second is judged, so any start-up transient in the
    // first 0.75 s is ignored.
    const double quietTail = peak(quiet, 3 * kWindow, 4 * kWindow);
    if (quietTail > kSilence) {
        Subject::stop(effect);
        Subject::close(effect);
        // A constant level is no sound but a DC offset, which an effect
        // should not add.
        bool constant = true;
        // Constant per channel: each channel's window is compared with its own first sample of the
        // window, so channels may sit at different levels.
        for (const auto& channel : quiet) {
            for (size_t i = 3 * kWindow; i < 4 * kWindow; ++i) {
                if (channel[i] != channel[3 * kWindow]) constant = false;
            }
        }
        // A constant level fails only for a plug-in that does not make sound of its own; every
        // other case with sound out of silence skips.
        if (constant && !subject.makesSound()) {
            fail("silence in from the start gives a constant " + dbfs(quietTail) +
                 " out after 0.75 s (a DC offset)");
        }
        // Sound out of silence in, before any other input, is what a
        // generator (an oscillator, a noise source) or an instrument holding
        // a note is for, and what some effects add by design (hiss, crackle):
        // a tail cannot be told apart from it, so the check does not apply.
        skip(format(
            "the plug-in makes sound of its own (%s out of silence in from the start%s): "
            "a tail cannot be judged",
            dbfs(quietTail).c_str(), subject.makesSound() ? ", an instrument or generator" : ""));
    }
    // Noise, then silence: the tail must die away.
    constexpr size_t kLength = 2 * kWindow + 16 * kWindow;
    Channels input = noiseChannels(subject.inputs(), 2 * kWindow, 71);
    // Pads each channel with zeros up to kLength.
    for (auto& channel : input) channel.resize(kLength, 0.0f);
    step("processReplacing, noise then silence");
    // Same instance as the silence run, started once, so the tail follows directly on its state.
    const Channels tail = runThrough(effect, input, kLength, kBlock, subject.outputs());
    Subject::stop(effect);
    Subject::close(effect);
    const std::string bad = firstNonFinite(tail);
    if (!bad.empty()) fail("output not finite at " + bad);
    std::vector<double> levels;
    // One peak per window from the end of the noise: 16 levels, the first right after it, the last
    // 3.75–4 s after.
    for (size_t from = 2 * kWindow; from < kLength; from += kWindow) {
        levels.push_back(peak(tail, from, from + kWindow));
    }
    const double first = levels.front();
    const double last = levels.back();
    // A tail passes when it is at most −80 dBFS, or has fallen below a tenth (20 dB down) of its
    // first window. Example: first 0.5, last 0.04 passes since 0.04 < 0.05; last 0.06 fails.
    if (last <= kQuietTail) return "silent, and 4 s after noise the tail is down to " + dbfs(last);
    if (last < 0.1 * first) {
        return "silent, and 4 s after noise the tail has decayed from " + dbfs(first) + " to " +
               dbfs(last);
    }
    fail("4 s after the input fell silent the output is still at " + dbfs(last) +
         " (right after: " + dbfs(first) + ")");
}

std::string checkFiniteOutput(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    const Channels input = testSignals(subject.inputs());
    AEffect* probe = subject.open();
    const int32_t params = probe->numParams;
    Subject::close(probe);

    // The random settings follow from the run's seed, so a run with the same seed gets the same
    // values.
    Xorshift32 random(mixedSeed(runOptions().seed));
    std::vector<std::pair<std::string, std::vector<float>>> settings = {
        {"the initial settings", {}},
        {"every parameter at 0", std::vector<float>(params, 0.0f)},
        {"every parameter at 1", std::vector<float>(params, 1.0f)},
    };
    // Eight random settings, only when there are parameters: 11 settings in all, or 3 with none,
    // where the 0 and 1 settings set nothing.
    for (int round = 1; params > 0 && round <= 8; ++round) {
        std::vector<float> values(params);
        for (float& value : values) value = unitValue(random);
        settings.emplace_back(format("random settings %d", round), values);
    }
    for (const auto& [name, values] : settings) {
        // A fresh instance per setting, with the parameters set before start, so no setting
        // inherits another's state.
        AEffect* effect = subject.open();
        step("setParameter: " + name);
        for (size_t i = 0; i < values.size(); ++i)
            effect->setParameter(effect, static_cast<int32_t>(i), values[i]);
        Subject::start(effect);
        step("processReplacing: noise, square, sweep, clicks, DC, silence at " + name);
        const Channels output =
            runThrough(effect, input, kTestSignalFrames, kBlock, subject.outputs());
        Subject::stop(effect);
        Subject::close(effect);
        const std::string bad = firstNonFinite(output);
        if (!bad.empty()) fail("output not finite at " + name + ": " + bad);
    }
    return format("%zu settings x noise, square, sweep, clicks, DC and silence", settings.size());
}

}  // namespace

// The processing battery's table; only block-sizes names a follow-up, smallestFailingBlock, which
// is given the path and the run's limits.
std::vector<Check> processingChecks() {
    return {
        {"block-sizes",
         "blocks of 0, 1, 7, 64, 4096, 8192, 16384, 32768 and 65536 frames: nothing written past "
         "them, finite output; a failure is narrowed to the smallest block that fails",
         false, checkBlockSizes, Role::kOrdinary, smallestFailingBlock},
        {"in-place", "output computed in the input buffers equals output in separate buffers",
         false, checkInPlace},
        {"process-replacing", "process adds what processReplacing writes", false,
         checkProcessAgreesWithReplacing},
        {"silence",
         "silence in gives silence or a decaying tail out (skipped for a plug-in that makes "
         "sound of its own)",
         false, checkSilence},
        {"finite-output",
         "finite input gives finite output at default, lowest, highest and random "
         "settings",
         false, checkFiniteOutput},
    };
}

}  // namespace orvane::check
