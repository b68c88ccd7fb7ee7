// The stereo flanger: two 1024-sample delay lines, each read at a point that
// a triangle sweep moves between Min and Max, fed back into itself and mixed
// half and half with the newest line entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "flanger/engine_constants.h"
#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop.h"
#include "framework/effect_base.h"

class FlangerEffect final : public EffectBase {
   public:
    static constexpr std::int32_t kNumPrograms = 1;
    static constexpr std::int32_t kNumParams = flanger::kNumParams;
    static constexpr std::int32_t kProgramNameSize = 32;  // bytes, terminator included
    static constexpr float kSwapThreshold = flanger::kSwapThreshold;

    // Parameter indices as the host numbers them.
    using Parameter = flanger::Parameter;
    static constexpr Parameter kRate = flanger::kRate;
    static constexpr Parameter kMin = flanger::kMin;
    static constexpr Parameter kMax = flanger::kMax;
    static constexpr Parameter kSwap = flanger::kSwap;
    static constexpr Parameter kPhase = flanger::kPhase;
    static constexpr Parameter kFeedback = flanger::kFeedback;

    explicit FlangerEffect(HostCallback host);
    ~FlangerEffect() override;

    // False when the delay lines could not be allocated; such an instance must
    // never process and is destroyed before it reaches a host.
    bool hasLines() const { return lines[0] != nullptr && lines[1] != nullptr; }

    // Stores a value unclamped, except that Min is never stored above Max by
    // calls made one after another (the definition says what a block that
    // overlaps a call may see). NaN values are ignored. [any thread]
    void setParameter(std::int32_t index, float value) override;
    // The value as stored; 0.0 for an index out of range. [any thread]
    float getParameter(std::int32_t index) override;

    // Both read samples [0, sampleFrames) of input channels 0 and 1 and write
    // the same samples of output channels 0 and 1; a count of 0 or less does
    // nothing. Inputs and outputs may share memory. [audio thread]
    void process(float** inputs, float** outputs, std::int32_t sampleFrames) override;
    void processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) override;

    // Empties both delay lines and restarts the sweep where a new instance
    // starts it; the parameters keep their values. Allocates nothing. For
    // wrappers whose hosts reset an instance on the audio thread. [audio thread]
    void restart();

    // Texts into host buffers; out-of-range indices and null buffers leave
    // them untouched. [main thread]
    void setProgramName(char* name) override;  // keeps at most 31 characters
    void getProgramName(char* name) override;  // up to 31 characters and the terminator
    void getParameterLabel(std::int32_t index, char* label) override;
    void getParameterDisplay(std::int32_t index, char* text) override;
    void getParameterName(std::int32_t index, char* text) override;

   private:
    template <bool kAccumulate>
    void runBlock(float** inputs, float** outputs, std::int32_t sampleFrames);
    // runBlock's less frequent cases, out of line so that a block of a few
    // frames saves no registers: settings to prepare, and four frames or more.
    template <bool kAccumulate>
    void prepareAndRun(std::uint32_t version, float** inputs, float** outputs,
                       std::int32_t sampleFrames);
    template <bool kAccumulate>
    void runVectorBlock(float** inputs, float** outputs, std::int32_t sampleFrames);
    // The record's process and processReplacing: runBlock without the virtual
    // call of the framework's entries (the same arguments, the same ABI).
    static void VST2_CALL accumulatingEntry(AEffect* effect, float** inputs, float** outputs,
                                            std::int32_t sampleFrames);
    static void VST2_CALL replacingEntry(AEffect* effect, float** inputs, float** outputs,
                                         std::int32_t sampleFrames);

    // Parameters, nominally in [0, 1]. Written by the host on any thread and
    // read once per block by the audio thread, hence atomic; relaxed order:
    // a block needs each value whole, not in step with the others. The order
    // of the stores is setParameter's code (a Max below Min is stored before
    // Min is lowered to it), not the order of these declarations; for Min and
    // Max a block may see a pair never stored together (see setParameter).
    std::atomic<float> rate;      // sweep speed: 4 × rate cycles per 44100 samples
    std::atomic<float> sweepMax;  // upper turning point, in units of 512 samples
    std::atomic<float> sweepMin;  // lower turning point, in units of 512 samples
    std::atomic<float> swap;      // above 0.5 the outputs take each other's newest entry
    std::atomic<float> phase;     // shift of line 1's sweep; 1.0 is half a cycle
    std::atomic<float> feedback;  // share of the delayed value fed back into its line

    char programName[kProgramNameSize];  // zero-terminated

    // Engine state, touched only by construction and the processing calls.
    std::unique_ptr<float[]>
        lines[2];             // delay lines 0 and 1, flanger::kLineLength entries each; owned
    std::int32_t lineLength;  // always flanger::kLineLength

    // Bumped by setParameter after its stores (release), read once per block
    // (acquire): a block that sees a new count also sees the values stored
    // before it. A block that reads parameters while a call is between its
    // stores and its bump prepares values that the next block, seeing the new
    // count, prepares again. (A block would miss a change only if exactly
    // 2^32 calls fell between two blocks.)
    std::atomic<std::uint32_t> parameterVersion{0};

    // The block settings derived from the parameters (divisions included),
    // prepared when parameterVersion moved or after restart; each call of four
    // frames or more fills in only their channel arrays and mode. Beside them
    // the write position, both sweep positions and line 0's sweep direction.
    // Touched only by construction, the processing calls and restart.
    // preparedVersion is the count the settings were prepared at, or
    // kNothingPrepared, which no 32-bit count equals.
    flanger::LoopState state{};
    static constexpr std::uint64_t kNothingPrepared = std::uint64_t{1} << 32;
    std::uint64_t preparedVersion = kNothingPrepared;
    void prepareSettings();

    static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "bumped from any thread");
    static_assert(std::atomic<float>::is_always_lock_free, "parameters must be plain 32-bit moves");
};
