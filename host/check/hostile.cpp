// What hostile hosts do (--strict): every opcode, absurd parameter values,
// non-finite input, parameters written from another thread.

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "host/check/battery.h"
#include "host/check/support.h"
#include "host/common/text.h"
#include "host/common/xorshift.h"
#include "host/plugin/vst2_host.h"

namespace orvane::check {

namespace {

// The sweep covers opcodes -1 through 80 inclusive, 82 values in all, minus `effClose` and, when
// there is an editor, its four opcodes.
constexpr int32_t kFirstOpcode = -1;
constexpr int32_t kLastOpcode = 80;
constexpr size_t kScratch = 4096;  // zeroed bytes behind every pointer argument
// Each recovery run is 8192 frames long, but only its last 4096 are judged, which gives the first
// 4096 room to settle.
constexpr size_t kRecoveryFrames = 8192;
constexpr size_t kJudgedFrames = 4096;  // the last frames of a recovery must be finite

const float kInfinity = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Extreme {
    float value;
    const char* name;
};
// The non-finite entries are sent as well, but only the finite ones count against non-finite
// output.
const Extreme kExtremes[] = {
    {1e30f, "1e30"},
    {-1e30f, "-1e30"},
    {kInfinity, "inf"},
    {-kInfinity, "-inf"},
    {kNaN, "NaN"},
    {-1.0f / 256.0f, "-1/256"},
    {1e-40f, "1e-40 (denormal)"},
    {-1e-40f, "-1e-40 (denormal)"},
};

// A started instance of a plug-in that can be processed and has parameters;
// skips the check otherwise.
AEffect* startWithParameters(Subject& subject) {
    subject.requireProcessable();
    AEffect* effect = subject.open();
    // The instance is closed before `skip`, so it is not left open.
    if (effect->numParams == 0) {
        Subject::close(effect);
        skip("the plug-in has no parameters");
    }
    Subject::start(effect);
    return effect;
}

bool isEditorOpcode(int32_t opcode) {
    return opcode == effEditGetRect || opcode == effEditOpen || opcode == effEditClose ||
           opcode == effEditIdle;
}

std::string checkOpcodes(const std::string& path) {
    Subject subject(path);
    AEffect* effect = subject.open();
    const bool hasEditor = (effect->flags & effFlagsHasEditor) != 0;
    // Both buffers are zeroed before every opcode, so each call starts from zeroed memory whatever
    // the previous opcode wrote there.
    alignas(16) static char scratch[kScratch];
    alignas(16) static char other[kScratch];
    int sent = 0;
    for (int32_t opcode = kFirstOpcode; opcode <= kLastOpcode; ++opcode) {
        // `effClose` is sent once, by `Subject::close` at the end.
        if (opcode == effClose) continue;  // last, below
        // An editor's opcodes reach the windowing system (an editor given
        // no window would have to make one of its own), so what they do
        // depends on the machine's display: with an editor, none is sent.
        if (hasEditor && isEditorOpcode(opcode)) continue;
        std::memset(scratch, 0, sizeof scratch);
        std::memset(other, 0, sizeof other);
        intptr_t value = 0;
        // Every opcode gets a pointer to zeroed scratch memory, except `effEditOpen`, which gets
        // null.
        void* ptr = scratch;
        float opt = 0.0f;
        switch (opcode) {
            // The setup opcodes receive the check's usual rate and block size instead of zero.
            case effSetSampleRate: opt = kSampleRate; break;
            case effSetBlockSize: value = kBlock; break;
            case effEditOpen: ptr = nullptr; break;
            case effSetBlockSizeAndSampleRate:
                value = kBlock;
                opt = kSampleRate;
                break;
            // Both take a second structure through `value`.
            case effSetSpeakerArrangement:
            case effGetSpeakerArrangement: value = reinterpret_cast<intptr_t>(other); break;
            default: break;
        }
        step(format("dispatcher opcode %d", opcode));
        Subject::dispatch(effect, opcode, 0, value, ptr, opt);
        ++sent;
    }
    // Still a working instance afterwards.
    std::string after = "";
    // After the sweep, a processable plug-in is started and fed 11025 frames of noise, and its
    // output must be finite.
    if (subject.processable()) {
        Subject::start(effect);
        step("processReplacing after the opcode sweep");
        const Channels output = runThrough(effect, noiseChannels(effect->numInputs, 11025, 81),
                                           11025, kBlock, effect->numOutputs);
        Subject::stop(effect);
        const std::string bad = firstNonFinite(output);
        if (!bad.empty()) fail("after the opcode sweep the output is not finite at " + bad);
        after = ", then processes finite output";
    }
    Subject::close(effect);
    return format("%d opcodes%s%s", sent,
                  hasEditor ? " (not the editor's 13, 14, 15 and 19: what they do depends on the "
                              "display)"
                            : "",
                  after.c_str());
}

std::string checkExtremeParameters(const std::string& path) {
    Subject subject(path);
    AEffect* effect = startWithParameters(subject);
    const int32_t params = effect->numParams;
    const Channels burst = noiseChannels(subject.inputs(), 256, 91);
    const Channels recovery = noiseChannels(subject.inputs(), kRecoveryFrames, 92);
    // Findings are gathered over all parameters and values, then reported together in a single
    // failure at the end.
    Findings unterminated("display texts not terminated within 64 bytes");
    Findings infinite("finite extreme values giving output that is not finite");
    Findings stuck(
        "values after which restoring the parameter does not make the output finite again");
    for (int32_t i = 0; i < params; ++i) {
        // The starting value is read first so that it can be restored after each extreme.
        const float initial = effect->getParameter(effect, i);
        for (const Extreme& extreme : kExtremes) {
            const std::string where = format("parameter %d at %s", i, extreme.name);
            step("setParameter, " + where);
            effect->setParameter(effect, i, extreme.value);
            step("getParameter, " + where);
            (void)effect->getParameter(effect, i);
            char text[512];
            // The 0x55 fill makes an unterminated text visible. The check flags a text only if the
            // plug-in wrote its first byte and left no terminator in the first 64 bytes, so an
            // untouched buffer is never flagged.
            std::memset(text, 0x55, sizeof text);
            step("effGetParamDisplay, " + where);
            Subject::dispatch(effect, effGetParamDisplay, i, 0, text);
            if (strnlen(text, sizeof text) >= 64 && text[0] != 0x55) unterminated.add(where);
            step("processReplacing, " + where);
            // The 256-frame burst goes through in a single block.
            const Channels output = runThrough(effect, burst, 256, 256, subject.outputs());
            if (std::isfinite(extreme.value) && !firstNonFinite(output).empty())
                infinite.add(where);
            effect->setParameter(effect, i, initial);
            step("processReplacing after restoring " + where);
            const Channels after =
                runThrough(effect, recovery, kRecoveryFrames, kBlock, subject.outputs());
            // Judging starts at frame 8192 - 4096 = 4096.
            if (!firstNonFinite(after, kRecoveryFrames - kJudgedFrames).empty()) stuck.add(where);
        }
    }
    Subject::stop(effect);
    Subject::close(effect);
    std::string problems;
    // Nonempty findings are joined with "; " into one message.
    for (const Findings* findings : {&unterminated, &infinite, &stuck}) {
        if (!findings->empty()) problems += (problems.empty() ? "" : "; ") + findings->line();
    }
    if (!problems.empty()) fail(problems);
    return format("%d parameters x %zu values, texts terminated, output finite again after each",
                  params, std::size(kExtremes));
}

std::string checkNonFiniteInput(const std::string& path) {
    Subject subject(path);
    subject.requireProcessable();
    if (subject.inputs() < 1) skip("the plug-in has no inputs");
    const struct {
        float value;
        const char* name;
    } kPoisons[] = {{kNaN, "NaN"}, {kInfinity, "+inf"}, {-kInfinity, "-inf"}};
    constexpr size_t kBefore = 11025;
    constexpr size_t kPoisoned = kBlock;
    constexpr size_t kAfter = 44100;
    Findings stuck("kinds of input after which the output stays non-finite");
    for (const auto& poison : kPoisons) {
        const size_t length = kBefore + kPoisoned + kAfter;
        Channels input = noiseChannels(subject.inputs(), length, 101);
        for (auto& channel : input) {
            // Every third sample of the poisoned block is replaced, on every channel.
            for (size_t i = kBefore; i < kBefore + kPoisoned; i += 3) channel[i] = poison.value;
        }
        // Each poison gets a fresh instance, so state left by one poison cannot carry over to the
        // next.
        AEffect* effect = subject.open();
        Subject::start(effect);
        step(std::string("processReplacing, input with ") + poison.name + " samples");
        const Channels output = runThrough(effect, input, length, kBlock, subject.outputs());
        Subject::stop(effect);
        Subject::close(effect);
        // The last half second of ordinary input must give finite output.
        const std::string bad = firstNonFinite(output, length - kAfter / 2);
        if (!bad.empty()) stuck.add(std::string(poison.name) + " (still at " + bad + ")");
    }
    if (!stuck.empty()) fail(stuck.line() + " 0.5 s after the input became ordinary again");
    return "NaN, +inf and -inf input: output finite again within 0.5 s";
}

std::string checkParameterThread(const std::string& path) {
    Subject subject(path);
    AEffect* effect = startWithParameters(subject);
    const int32_t params = effect->numParams;
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
    std::thread writer([&] {  // its values follow --seed
        Xorshift32 random(0x9E3779B9u ^ runOptions().seed);
        while (!stop.load(std::memory_order_relaxed)) {
            const uint32_t state = random.next();
            // `params` is nonzero here, because `startWithParameters` skips the check otherwise.
            const auto index = static_cast<int32_t>(state % static_cast<uint32_t>(params));
            // The top 24 bits are scaled by 2^-24, so the largest value is 1 - 2^-24.
            const float value = static_cast<float>(state >> 8) * 0x1p-24f;  // [0, 1)
            effect->setParameter(effect, index, value);
            (void)effect->getParameter(effect, index);
            writes.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // Processing starts once the writer runs, and goes on until it has
    // written a good number of values, at least 2 s of audio (60 s at most).
    constexpr long kMinimumWrites = 10000;
    constexpr size_t kMinimumFrames = 2 * 44100;
    constexpr size_t kMaximumFrames = 60 * 44100;
    step("waiting for the parameter thread");
    while (writes.load() == 0) std::this_thread::yield();
    step("processReplacing while another thread writes parameters");
    constexpr size_t kChunk = 4096;
    const Channels block = noiseChannels(subject.inputs(), kChunk, 111);
    size_t frames = 0;
    std::string bad;
    try {
        // Stops at the first non-finite output or at 60 s. Otherwise it needs both 2 s and 10000
        // writes; 88200 frames takes 22 chunks, or 90112 frames.
        while (bad.empty() && frames < kMaximumFrames &&
               (frames < kMinimumFrames || writes.load() < kMinimumWrites)) {
            const Channels output = runThrough(effect, block, kChunk, 256, subject.outputs());
            bad = firstNonFinite(output);
            frames += kChunk;
        }
    } catch (...) {
        stop = true;
        writer.join();
        throw;
    }
    stop = true;
    writer.join();
    Subject::stop(effect);
    Subject::close(effect);
    if (!bad.empty()) fail(format("after %zu frames: output not finite at ", frames) + bad);
    return format("%ld parameter writes during %.1f s of audio, finite output", writes.load(),
                  static_cast<double>(frames) / 44100.0);
}

}  // namespace

// Each entry gives a name, a description, a flag that is true for all four checks, and the
// function that runs the check.
std::vector<Check> hostileChecks() {
    return {
        {"opcodes", "every dispatcher opcode from -1 to 80 with harmless arguments", true,
         checkOpcodes},
        {"extreme-parameters",
         "values +-1e30, +-inf, NaN, -1/256 and denormals at every parameter, then recovery", true,
         checkExtremeParameters},
        {"non-finite-input",
         "NaN and infinite input samples, then ordinary input: the output "
         "becomes finite again",
         true, checkNonFiniteInput},
        {"parameter-thread",
         "parameters written from a second thread while the audio thread "
         "processes",
         true, checkParameterThread},
    };
}

}  // namespace orvane::check
