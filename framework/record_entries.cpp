#include "framework/plugin_entry.h"

#include "framework/effect_base.h"

namespace {

EffectBase* instanceOf(AEffect* effect) { return static_cast<EffectBase*>(effect->object); }

}  // namespace

extern "C" {

intptr_t VST2_CALL dispatcherEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt) {
    EffectBase* instance = instanceOf(effect);
    if (opcode == effClose) {
        instance->dispatch(opcode, index, value, ptr, opt);
        delete instance;  // the record lives inside the instance and goes with it
        return 1;
    }
    return instance->dispatch(opcode, index, value, ptr, opt);
}

void VST2_CALL processEntry(AEffect* effect, float** inputs, float** outputs,
                            int32_t sampleFrames) {
    instanceOf(effect)->process(inputs, outputs, sampleFrames);
}

void VST2_CALL processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                     int32_t sampleFrames) {
    instanceOf(effect)->processReplacing(inputs, outputs, sampleFrames);
}

// Calls setParameter, not setParameterAutomated: a change that comes from the
// host is not echoed back to it.
void VST2_CALL setParameterEntry(AEffect* effect, int32_t index, float value) {
    instanceOf(effect)->setParameter(index, value);
}

float VST2_CALL getParameterEntry(AEffect* effect, int32_t index) {
    return instanceOf(effect)->getParameter(index);
}

}  // extern "C"
