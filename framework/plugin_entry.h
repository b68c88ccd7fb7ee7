// The five plain functions stored in every record, and the hook through which
// the library's entry makes the one effect it carries.
#pragma once

#include "framework/vst2_abi.h"

class EffectBase;

// Each entry takes the instance from the record's `object` field and calls one
// virtual operation with its remaining arguments unchanged. They check
// nothing: ranges are the business of the operations.
extern "C" {
// Calls `dispatch`; on effClose it also destroys the instance and answers 1.
intptr_t VST2_CALL dispatcherEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt);
void VST2_CALL processEntry(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
void VST2_CALL processReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                                     int32_t sampleFrames);
void VST2_CALL setParameterEntry(AEffect* effect, int32_t index, float value);
float VST2_CALL getParameterEntry(AEffect* effect, int32_t index);
}

// Makes a new instance of the library's effect for `host`; answers null when
// it could not be made (no memory). Defined by the effect, not the framework.
EffectBase* createEffectInstance(HostCallback host);
