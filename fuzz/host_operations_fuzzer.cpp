// A libFuzzer target that plays its input as a hostile host session: it opens
// up to four instances and drives them, in whatever order the input says,
// through the five entries of their records only.
//
// The effect's objects are linked in, instrumented for coverage and built with
// AddressSanitizer and UndefinedBehaviorSanitizer, and instances come from
// createEffectInstance; the library's exported entry cannot be linked here
// because its symbol is named `main`. It only asks the host's version before
// calling createEffectInstance, so nothing the record reaches is left out.
//
// Input format, read front to back (past the end every byte reads as 0, so
// every input decodes). Multi-byte fields are little-endian. Each operation is
// one byte (taken modulo the number of operations) followed by its operands:
//   0 open              -
//   1 close             instance:u8
//   2 dispatch          instance:u8 opcode:i8 index:i32 value:i64 opt:f32 [name]
//                       where effSetProgramName reads name = length:u8, bytes
//   3 setParameter      instance:u8 index:i8 value:f32 (any bit pattern)
//   4 getParameter      instance:u8 index:i8
//   5 processReplacing  instance:u8 frames:i16 signal
//   6 process           instance:u8 frames:i16 signal prefill:f32
// `instance` is taken modulo the number open; frames above 8192 modulo 8193;
// signal = form:u8, then by form % 4: 0 raw samples (count:u8, then that many
// f32, repeated), 1 silence, 2 a constant f32, 3 noise scaled by an f32.
// Bit 2 of form processes in place, bit 3 (in place only) crosses channels.
// An operation on an instance when none is open opens one first.
//
// The sample loop's variant (portable, SSE2, AVX2, AVX-512, capped to what
// the CPU runs) is the input's length modulo their number, so that every variant
// meets the whole corpus.
//
// Invariants checked on top of the sanitizers: every text the plug-in writes
// ends within 32 bytes (the buffers are exactly that long, so a longer write
// is a heap overflow); effClose answers 1; no parameter reads back as NaN and
// Min never reads above Max; after processReplacing of finite samples at
// finite parameter values every output sample is finite.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "framework/effect_base.h"
#include "framework/plugin_entry.h"
#include "fuzz/fuzz_input.h"
#include "tests/support/signals.h"

namespace {

constexpr std::size_t kMaxInstances = 4;
constexpr std::int32_t kMaxFrames = 8192;
constexpr std::size_t kTextBufferSize = 32;  // bytes every text must fit in, terminator included
constexpr std::size_t kScratchSize = 256;    // bytes behind `ptr` for opcodes that take no text
constexpr unsigned char kUnwritten = 0x7f;   // fills text buffers before a call

enum Operation : std::uint8_t {
    kOpen,
    kClose,
    kDispatch,
    kSetParameter,
    kGetParameter,
    kProcessReplacing,
    kProcess,
    kOperationCount
};

enum SignalForm : std::uint8_t { kRawSamples, kSilence, kConstant, kNoise };
constexpr std::uint8_t kInPlaceBit = 4;
constexpr std::uint8_t kCrossedBit = 8;

using fuzzinput::InputReader;
using fuzzinput::require;

intptr_t VST2_CALL fuzzHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

bool allFinite(const float* samples, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
    }
    return true;
}

bool isTextOpcode(std::int32_t opcode) {
    return opcode == effGetProgramName || opcode == effGetParamLabel ||
           opcode == effGetParamDisplay || opcode == effGetParamName;
}

// Two channels of exactly `frames` samples each (at least one, so that a
// count of zero or less still gets valid pointers), on the heap so that the
// address sanitizer sees any access past their ends.
struct StereoBuffer {
    explicit StereoBuffer(std::int32_t frames)
        : length(frames > 0 ? frames : 1),
          channels{std::make_unique<float[]>(length), std::make_unique<float[]>(length)} {}
    float* operator[](int channel) { return channels[channel].get(); }

    std::int32_t length;
    std::unique_ptr<float[]> channels[2];
};

class Session {
   public:
    explicit Session(InputReader& input) : in_(input) {}

    ~Session() {
        // A host closes what it opened before it unloads the library.
        while (!open_.empty()) closeAt(open_.size() - 1);
    }

    void step() {
        switch (in_.u8() % kOperationCount) {
            case kOpen: openInstance(); break;
            case kClose: closeAt(pick()); break;
            case kDispatch: dispatch(open_[pick()]); break;
            case kSetParameter: {
                AEffect* effect = open_[pick()];
                const std::int32_t index = in_.i8();
                effect->setParameter(effect, index, in_.f32());
                checkParameters(effect);
                break;
            }
            case kGetParameter: {
                AEffect* effect = open_[pick()];
                effect->getParameter(effect, in_.i8());
                break;
            }
            case kProcessReplacing: processBlock(open_[pick()], true); break;
            case kProcess: processBlock(open_[pick()], false); break;
            default: break;
        }
    }

   private:
    void openInstance() {
        if (open_.size() >= kMaxInstances) return;
        EffectBase* instance = createEffectInstance(fuzzHost);
        require(instance != nullptr, "an instance is made");
        AEffect* effect = instance->getRecord();
        require(effect->magic == kEffectMagic && effect->object == instance,
                "a new record carries the magic and its instance");
        open_.push_back(effect);
    }

    // An index into open_, opening an instance first when none is open.
    std::size_t pick() {
        if (open_.empty()) openInstance();
        return in_.u8() % open_.size();
    }

    void closeAt(std::size_t at) {
        AEffect* effect = open_[at];
        open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(at));
        require(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f) == 1,
                "effClose answers 1");
    }

    void dispatch(AEffect* effect) {
        const std::int32_t opcode = in_.i8();
        const std::int32_t index = in_.i32();
        const auto value = static_cast<std::intptr_t>(in_.i64());
        const float opt = in_.f32();

        if (opcode == effClose) {
            const auto at = std::find(open_.begin(), open_.end(), effect) - open_.begin();
            closeAt(static_cast<std::size_t>(at));
            return;
        }
        if (opcode == effSetProgramName) {
            // A zero-terminated name of any length up to 255 characters.
            const std::size_t length = in_.u8();
            auto name = std::make_unique<char[]>(length + 1);
            for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>(in_.u8());
            name[length] = '\0';
            effect->dispatcher(effect, opcode, index, value, name.get(), opt);
            return;
        }
        if (isTextOpcode(opcode)) {
            auto text = std::make_unique<unsigned char[]>(kTextBufferSize);
            std::memset(text.get(), kUnwritten, kTextBufferSize);
            effect->dispatcher(effect, opcode, index, value, text.get(), opt);
            // Untouched is allowed (an index out of range); written means terminated.
            bool written = false;
            for (std::size_t i = 0; i < kTextBufferSize; ++i) written |= text[i] != kUnwritten;
            require(!written || std::memchr(text.get(), 0, kTextBufferSize) != nullptr,
                    "a text ends within 32 bytes");
            return;
        }
        if (opcode == effEditGetRect) {
            void* rect = nullptr;  // where an editor would store its rectangle's address
            effect->dispatcher(effect, opcode, index, value, &rect, opt);
            return;
        }
        if (opcode == effEditOpen) {
            effect->dispatcher(effect, opcode, index, value, nullptr, opt);  // no window to give
            return;
        }
        // Everything else, 23 and up included, gets a zeroed scratch area:
        // hosts pass text buffers or empty strings with many of them.
        auto scratch = std::make_unique<char[]>(kScratchSize);
        effect->dispatcher(effect, opcode, index, value, scratch.get(), opt);
    }

    // Reads every parameter back through the record.
    static bool parametersFinite(AEffect* effect) {
        for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
            if (!std::isfinite(effect->getParameter(effect, index))) return false;
        }
        return true;
    }

    static void checkParameters(AEffect* effect) {
        for (std::int32_t index = 0; index < flanger::kNumParams; ++index) {
            require(!std::isnan(effect->getParameter(effect, index)), "no parameter reads as NaN");
        }
        const float min = effect->getParameter(effect, flanger::kMin);
        require(!(min > effect->getParameter(effect, flanger::kMax)), "Min never reads above Max");
    }

    void fillSignal(StereoBuffer& buffer) {
        const std::uint8_t form = in_.u8();
        const std::int32_t n = buffer.length;
        switch (form & 3) {
            case kRawSamples: {
                std::vector<float> pattern(1 + in_.u8() % 64);
                for (float& sample : pattern) sample = in_.f32();
                for (int c = 0; c < 2; ++c) {
                    for (std::int32_t i = 0; i < n; ++i) {
                        const auto k = static_cast<std::size_t>(i) * 2 + c;  // interleaved
                        buffer[c][i] = pattern[k % pattern.size()];
                    }
                }
                break;
            }
            case kSilence:
                for (int c = 0; c < 2; ++c) std::fill(buffer[c], buffer[c] + n, 0.0f);
                break;
            case kConstant: {
                const float value = in_.f32();
                for (int c = 0; c < 2; ++c) std::fill(buffer[c], buffer[c] + n, value);
                break;
            }
            case kNoise: {
                const float scale = in_.f32();
                // One run of noise in [-1, 1): channel 0 takes its first half.
                const auto length = static_cast<std::size_t>(n);
                const std::vector<float> noise = signals::noise(2 * length, 0x9e3779b9u);
                for (std::size_t c = 0; c < 2; ++c) {
                    for (std::size_t i = 0; i < length; ++i)
                        buffer[c][i] = noise[c * length + i] * scale;
                }
                break;
            }
            default: break;
        }
        inPlace_ = (form & kInPlaceBit) != 0;
        crossed_ = inPlace_ && (form & kCrossedBit) != 0;
    }

    void processBlock(AEffect* effect, bool replacing) {
        std::int32_t frames = in_.i16();
        if (frames > kMaxFrames) frames %= kMaxFrames + 1;

        StereoBuffer input(frames);
        fillSignal(input);
        const bool inputFinite =
            allFinite(input[0], input.length) && allFinite(input[1], input.length);
        const float prefill = replacing ? std::numeric_limits<float>::quiet_NaN() : in_.f32();

        StereoBuffer separate(inPlace_ ? 0 : frames);
        float* inputs[2] = {input[0], input[1]};
        float* outputs[2] = {separate[0], separate[1]};
        if (inPlace_) {
            outputs[0] = crossed_ ? input[1] : input[0];
            outputs[1] = crossed_ ? input[0] : input[1];
        } else {
            // processReplacing must overwrite every sample: a NaN left behind shows.
            for (int c = 0; c < 2; ++c) {
                std::fill(separate[c], separate[c] + separate.length, prefill);
            }
        }

        const bool parametersWereFinite = parametersFinite(effect);
        if (replacing) {
            effect->processReplacing(effect, inputs, outputs, frames);
            if (frames > 0 && inputFinite && parametersWereFinite) {
                require(allFinite(outputs[0], frames) && allFinite(outputs[1], frames),
                        "finite input at finite parameters gives finite output");
            }
        } else {
            effect->process(effect, inputs, outputs, frames);
        }
    }

    InputReader& in_;
    std::vector<AEffect*> open_;
    bool inPlace_ = false;
    bool crossed_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kVariants = static_cast<std::size_t>(flanger::SimdLevel::kWidest) + 1;
    flanger::limitSimdLevel(static_cast<flanger::SimdLevel>(size % kVariants));
    InputReader input(data, size);
    Session session(input);
    while (!input.atEnd()) session.step();
    return 0;
}
