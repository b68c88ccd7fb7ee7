// Loading, the record, and the life of instances.

#include <chrono>
#include <cmath>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"
#include "host/plugin/vst2_host.h"

namespace orvane::check {

namespace {

// One library load serves all 100 rounds here, while the reload check loads the library anew in
// each of its rounds.
constexpr int kOpenCloseRounds = 100;
constexpr int kReloadRounds = 5;
constexpr int kInstances = 4;
// Instances are closed in this order (opened 0, 1, 2, 3), one after each phase.
constexpr int kCloseOrder[kInstances] = {2, 0, 3, 1};
// The instances check feeds kPhaseFrames * kInstances = 32768 frames of input, and one instance
// closes at the end of each 8192-frame phase.
constexpr size_t kPhaseFrames = 8192;

// Copies frames from `from` to `from + count` of every channel into new vectors; the range must
// lie within each channel.
Channels slice(const Channels& channels, size_t from, size_t count) {
    Channels part;
    for (const auto& channel : channels) {
        part.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(from),
                          channel.begin() + static_cast<std::ptrdiff_t>(from + count));
    }
    return part;
}

// Opens one instance and reports the entry name, the ID shown as four characters, and the channel,
// parameter and program counts. The instance is closed before the text is returned.
std::string checkLoad(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    const std::string detail =
        format("entry %s, ID '%s', %d in, %d out, %d parameters, %d program(s)",
               subject.library().entryName(), fourCharacters(effect->uniqueID).c_str(),
               effect->numInputs, effect->numOutputs, effect->numParams, effect->numPrograms);
    Subject::close(effect);
    return detail;
}

// Collects the hard inconsistencies in `problems` so that one failure names all of them, joined
// with "; ". Softer findings go to warn at once. The instance is closed before fail is called.
std::string checkRecord(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    std::vector<std::string> problems;
    if (effect->setParameter == nullptr || effect->getParameter == nullptr) {
        problems.push_back("the record lacks setParameter or getParameter");
    }
    if (effect->processReplacing == nullptr && effect->process == nullptr) {
        problems.push_back("the record has neither process nor processReplacing");
    }
    const bool canReplacing = (effect->flags & effFlagsCanReplacing) != 0;
    if (canReplacing && effect->processReplacing == nullptr) {
        problems.push_back("flag CanReplacing is set but processReplacing is null");
    }
    if (!canReplacing && effect->processReplacing != nullptr) {
        warn("processReplacing is set but flag CanReplacing is not: hosts may not call it");
    }
    if (effect->process == nullptr) {
        warn("no process entry: a host that still calls the deprecated process would crash");
    }
    if (effect->numInputs < 0 || effect->numOutputs < 0 || effect->numInputs > 256 ||
        effect->numOutputs > 256) {
        problems.push_back(format("implausible channel counts: %d in, %d out", effect->numInputs,
                                  effect->numOutputs));
    }
    if (effect->numParams < 0 || effect->numPrograms < 0) {
        problems.push_back(format("negative counts: %d parameters, %d programs", effect->numParams,
                                  effect->numPrograms));
    }
    if (effect->initialDelay < 0) {
        problems.push_back(format("negative initial delay %d", effect->initialDelay));
    }
    if (effect->uniqueID == 0) warn("the unique ID is 0: hosts tell plug-ins apart by it");
    step("effGetVstVersion");
    const intptr_t version = Subject::dispatch(effect, effGetVstVersion);
    // Flags and delay are read after effGetVstVersion, and the magic is compared again, so the
    // report shows the record as it stands after that call.
    const int32_t flags = effect->flags;
    const int32_t delay = effect->initialDelay;
    if (effect->magic != kEffectMagic) problems.push_back("the magic changed after effOpen");
    // Flags that came with version 2 of the interface, from a plug-in that
    // says it is older: hosts may treat it as the older kind.
    constexpr int32_t kVersion2Flags =
        effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth | effFlagsNoSoundInStop;
    // Example: a plug-in that answers 1 and sets effFlagsCanReplacing gets a warning naming that
    // flag. One that answers 2 or higher, or sets none of the four flags, gets no warning.
    if (version < 2 && (flags & kVersion2Flags) != 0) {
        warn(
            format("effGetVstVersion answers %ld, below 2, though the plug-in sets flags of "
                   "version 2 (%s): hosts may take it for an older plug-in",
                   static_cast<long>(version), flagNames(flags & kVersion2Flags).c_str()));
    }
    Subject::close(effect);
    if (!problems.empty()) {
        std::string all;
        for (const auto& problem : problems) all += (all.empty() ? "" : "; ") + problem;
        fail(all);
    }
    return format("flags %s, VST version %ld, initial delay %d samples", flagNames(flags).c_str(),
                  static_cast<long>(version), delay);
}

// Opens and closes 100 instances strictly one after another. The steady_clock time goes only into
// the detail, and nothing judges it.
std::string checkOpenClose(const std::string& path) {
    Subject subject(path);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < kOpenCloseRounds; ++round) {
        step(format("instance %d of %d", round + 1, kOpenCloseRounds));
        AEffect* effect = subject.open();
        Subject::close(effect);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return format("%d instances in %.2f s", kOpenCloseRounds, seconds);
}

// Each round constructs and destroys a Subject, so the library is loaded and unloaded once per
// round. The steps on either side show whether a crash came before or after the unload.
std::string checkReload(const std::string& path) {
    for (int round = 0; round < kReloadRounds; ++round) {
        step(format("dlopen, round %d of %d", round + 1, kReloadRounds));
        Subject subject(path);  // opens and closes one instance
        step(format("dlclose, round %d of %d", round + 1, kReloadRounds));
    }
    return format("%d rounds", kReloadRounds);
}

// The same instance is started again for each setting with a new block size and rate. It processes
// half a second of seed-11 noise at that rate; 44100 Hz gives 22050 frames in blocks of 512. The
// output must be finite, and the instance is stopped before the next start.
std::string checkHostSequence(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    AEffect* effect = subject.open();
    const struct {
        float rate;
        int32_t block;
    } kSettings[] = {{44100.0f, 512}, {48000.0f, 256}, {96000.0f, 1024},
                     {8000.0f, 128},  {11025.0f, 512}, {192000.0f, 2048}};
    for (const auto& setting : kSettings) {
        Subject::start(effect, setting.block, setting.rate);
        const auto frames = static_cast<size_t>(setting.rate / 2);
        const Channels input = noiseChannels(subject.inputs(), frames, 11);
        step(format("processReplacing at %.0f Hz in blocks of %d", setting.rate, setting.block));
        const Channels output = runThrough(effect, input, frames, setting.block, subject.outputs());
        const std::string bad = firstNonFinite(output);
        if (!bad.empty()) fail(format("output not finite at %.0f Hz: ", setting.rate) + bad);
        Subject::stop(effect);
    }
    Subject::close(effect);
    return "44.1, 48, 96, 8, 11.025 and 192 kHz, half a second each, finite output";
}

std::string checkInstances(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    const size_t length = kPhaseFrames * kInstances;
    const Channels input = noiseChannels(subject.inputs(), length, 21);
    // The reference is one instance's output over the whole input. Each instance sharing the
    // process must equal the prefix of it that covers the frames it processed.
    const Channels reference = repeatableOutput(subject, input, length);

    AEffect* instances[kInstances];
    Channels outputs[kInstances];
    bool live[kInstances];
    for (int i = 0; i < kInstances; ++i) {
        instances[i] = subject.open();
        Subject::start(instances[i]);
        // Each instance gets one empty vector per output channel, which grows as each block's
        // output is appended.
        outputs[i].assign(static_cast<size_t>(subject.outputs()), {});
        live[i] = true;
    }
    // Blocks go round the live instances in turn; after each phase one closes.
    for (int phase = 0; phase < kInstances; ++phase) {
        // Every live instance processes the same block in turn, so each sees identical input from
        // frame 0 until it closes. Phase p covers frames p * 8192 up to (p + 1) * 8192.
        for (size_t done = phase * kPhaseFrames; done < (phase + 1) * kPhaseFrames;
             done += kBlock) {
            const Channels block = slice(input, done, kBlock);
            for (int i = 0; i < kInstances; ++i) {
                if (!live[i]) continue;
                step(format("processReplacing, instance %d of %d open", i, kInstances));
                const Channels out =
                    runThrough(instances[i], block, kBlock, kBlock, subject.outputs());
                for (size_t c = 0; c < out.size(); ++c) {
                    outputs[i][c].insert(outputs[i][c].end(), out[c].begin(), out[c].end());
                }
            }
        }
        // Instance 2 closes after 8192 frames, 0 after 16384, 3 after 24576, and 1 runs all 32768.
        const int closing = kCloseOrder[phase];
        Subject::stop(instances[closing]);
        Subject::close(instances[closing]);
        live[closing] = false;
    }
    for (int i = 0; i < kInstances; ++i) {
        // The length is taken from channel 0 and the comparison has no tolerance: any difference
        // at all from the single-instance prefix fails.
        const size_t frames = outputs[i][0].size();
        const double difference = largestDifference(slice(reference, 0, frames), outputs[i]);
        if (difference != 0.0) {
            fail(format(
                "instance %d (of %d open at once) differs from a single instance by up to %g", i,
                kInstances, difference));
        }
    }
    return format("opened 0 1 2 3, closed 2 0 3 1, outputs identical to a single instance");
}

}  // namespace

// Only the load check carries Role::kGate; the others keep the default role of Check.
std::vector<Check> lifecycleChecks() {
    return {
        {"load", "the library loads, its entry answers a record with the right magic", false,
         checkLoad, Role::kGate},
        {"record", "the record's entries, counts and flags are consistent", false, checkRecord},
        {"open-close", "100 instances opened and closed one after another", false, checkOpenClose},
        {"reload", "the library unloaded and loaded again 5 times, an instance each time", false,
         checkReload},
        {"host-sequence",
         "sample rate, block size, mains on, process, mains off, at 44.1, 48, 96, 8, 11.025 and "
         "192 kHz",
         false, checkHostSequence},
        {"instances",
         "4 instances at once, closed in another order than opened, each processing as a fresh "
         "single instance does",
         false, checkInstances},
    };
}

}  // namespace orvane::check
