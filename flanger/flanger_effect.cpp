#include "flanger/flanger_effect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/plugin_entry.h"

FlangerEffect::FlangerEffect(HostCallback host)
    : EffectBase(host, kNumPrograms, kNumParams),
      rate(flanger::kDefaultValues[kRate]),
      sweepMax(flanger::kDefaultValues[kMax]),
      sweepMin(flanger::kDefaultValues[kMin]),
      swap(flanger::kDefaultValues[kSwap]),
      phase(flanger::kDefaultValues[kPhase]),
      feedback(flanger::kDefaultValues[kFeedback]),
      lineLength(flanger::kLineLength) {
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueId(VST2_FOURCC('O', 'r', 'V', 'n'));
    setCanMono(true);
    setCanReplacing(true);
    record.process = accumulatingEntry;
    record.processReplacing = replacingEntry;
    std::strcpy(programName, "Default");
    for (int j = 0; j < 2; ++j) {
        // Value-initialised: every entry starts at 0.0. A failed allocation
        // leaves the line null; createEffectInstance then gives up.
        lines[j].reset(new (std::nothrow) float[flanger::kLineLength]());
    }
    state.positions = {0, flanger::kDefaultValues[kMin], flanger::kDefaultValues[kMin], 1.0f};
}

void FlangerEffect::restart() {
    for (auto& line : lines) std::fill(line.get(), line.get() + flanger::kLineLength, 0.0f);
    // A new instance's sweep starts from the Min it is constructed with, the
    // default, whatever Min is set to afterwards.
    state.positions = {0, flanger::kDefaultValues[kMin], flanger::kDefaultValues[kMin], 1.0f};
    // The prepared settings are derived from the parameters alone, but a
    // reset starts from nothing the processing calls kept.
    preparedVersion = kNothingPrepared;
}

FlangerEffect::~FlangerEffect() {
    lines[0].reset();
    lines[1].reset();
}

EffectBase* createEffectInstance(HostCallback host) {
    auto* effect = new (std::nothrow) FlangerEffect(host);
    if (effect != nullptr && !effect->hasLines()) {
        delete effect;
        return nullptr;
    }
    return effect;
}
