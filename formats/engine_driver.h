// Drives one FlangerEffect for the plug-in formats beside VST 2 (LV2, CLAP):
// the wrapper says which value each parameter should have, in the engine's
// own units, and the driver hands the engine only the values that changed,
// Max before Min, right before it processes. A call with nothing to hand and
// every buffer connected goes straight to the engine (inline, a few
// instructions), so that a format's call costs about what the VST 2
// library's does. No format's types appear here.
//
// Threads: create allocates and belongs to the host's main thread;
// everything else is meant for the audio thread and allocates, locks and
// blocks on nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "flanger/flanger_effect.h"
#include "flanger/flanger_parameter_index.h"

namespace formats {

class EngineDriver {
   public:
    // Frames of the driver's own silent input and discarded output, used in
    // place of buffers the host did not connect.
    static constexpr std::uint32_t kScratchFrames = 256;

    // A driver with a fresh engine at the start values, told `sampleRate`
    // (samples per second); null when memory for it cannot be had. [main thread]
    static std::unique_ptr<EngineDriver> create(double sampleRate);
    ~EngineDriver();
    EngineDriver(const EngineDriver&) = delete;
    EngineDriver& operator=(const EngineDriver&) = delete;

    // Empties the engine's delay lines and restarts its sweep where a fresh
    // engine starts it, in place; the values stay. Allocates nothing. [audio thread]
    void reset();

    // Records the value the engine should have for `index` (a
    // flanger::Parameter), nominally in [0, 1] and unclamped like the VST 2
    // library's. NaN is ignored: the previous wanted value stays. An index
    // out of range changes nothing.
    void setParameter(std::int32_t index, float value);
    // As setParameter, but the value is handed at the next apply even when
    // its bits equal the value last handed: for formats whose hosts send each
    // change as an event that must take effect, as a VST 2 setParameter call
    // does, even on a Min that the coupling cut since. [audio thread, or the
    // main thread while nothing processes]
    void setParameterEvent(std::int32_t index, float value);
    // The value the engine holds now (after the Min/Max coupling); 0.0 for
    // an index out of range.
    float engineParameter(std::int32_t index) const;

    // Hands the engine, through FlangerEffect::setParameter, every wanted
    // value whose bits differ from the value last handed for that index, Max
    // before Min so that a Min and a higher Max arriving together both hold.
    // A Min handed alone above the engine's Max is cut to that Max there, and
    // stays cut when Max is raised later, as in VST 2 hosts.
    void applyParameters();

    // applyParameters, then overwrites `frames` samples of both outputs.
    // Inputs and outputs may be the same memory. A null input reads as
    // silence; a null output is processed into scratch memory and dropped.
    // Any count works, 0 included; output is the same however the frames are
    // split into calls, as long as no parameter changes between them.
    void process(const float* const inputs[2], float* const outputs[2], std::uint32_t frames) {
        const bool connected = inputs[0] != nullptr && inputs[1] != nullptr &&
                               outputs[0] != nullptr && outputs[1] != nullptr;
        processConnected(inputs, outputs, frames, connected);
    }
    // process, for a caller that knows whether all four buffers are connected
    // (`connected`; when true none of them may be null). [audio thread]
    void processConnected(const float* const inputs[2], float* const outputs[2],
                          std::uint32_t frames, bool connected) {
        if (__builtin_expect(pending || !connected || frames > kMaxEngineFrames, 0)) {
            processCarefully(inputs, outputs, frames);
            return;
        }
        // The engine takes non-const channel arrays but writes neither array
        // and reads the inputs only.
        engine->processReplacing(const_cast<float**>(inputs), const_cast<float**>(outputs),
                                 static_cast<std::int32_t>(frames));
    }

   private:
    // The engine counts samples in a 32-bit signed integer; longer runs go in
    // calls of this many frames, which leaves the output unchanged.
    static constexpr std::uint32_t kMaxEngineFrames = std::uint32_t{1} << 30;

    explicit EngineDriver(std::unique_ptr<FlangerEffect> engine);
    void processCarefully(const float* const inputs[2], float* const outputs[2],
                          std::uint32_t frames);
    void runEngine(const float* const inputs[2], float* const outputs[2], std::uint32_t frames);

    std::unique_ptr<FlangerEffect> engine;  // owned; never null
    float wanted[flanger::kNumParams];      // the wrapper's values, engine units
    float handed[flanger::kNumParams];      // the values last given to the engine
    // Some wanted value may differ from the one handed: set by the setters
    // when they record a value whose bits differ (or an event), cleared by
    // applyParameters.
    bool pending = false;
    float silence[kScratchFrames] = {};     // stands in for a null input; stays zero
    float discard[2][kScratchFrames] = {};  // takes the output meant for a null output
};

}  // namespace formats
