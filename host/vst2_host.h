// The parts of the VST 2 interface that only a host needs: the host-callback
// opcodes a plug-in may send beyond those in framework/vst2_abi.h, and the
// dispatcher opcodes above 22 that the conformance check sends.
#pragma once

#include "framework/vst2_abi.h"

namespace orvane::vst2 {

// Host-callback opcodes (plug-in to host).
enum HostOpcode : int32_t {
    kMasterWantMidi = 6,
    kMasterGetTime = 7,
    kMasterProcessEvents = 8,
    kMasterIoChanged = 13,
    kMasterSizeWindow = 15,
    kMasterGetSampleRate = 16,
    kMasterGetBlockSize = 17,
    kMasterGetInputLatency = 18,
    kMasterGetOutputLatency = 19,
    kMasterGetCurrentProcessLevel = 23,
    kMasterGetAutomationState = 24,
    kMasterGetVendorString = 32,
    kMasterGetProductString = 33,
    kMasterGetVendorVersion = 34,
    kMasterCanDo = 37,
    kMasterGetLanguage = 38,
    kMasterUpdateDisplay = 42,
    kMasterBeginEdit = 43,
    kMasterEndEdit = 44,
};

// Dispatcher opcodes (host to plug-in) past effIdentify.
enum EffectOpcode : int32_t {
    kEffGetChunk = 23,
    kEffSetChunk = 24,
    kEffProcessEvents = 25,
    kEffSetBlockSizeAndSampleRate = 43,
    kEffGetEffectName = 45,
    kEffGetVendorString = 47,
    kEffGetProductString = 48,
    kEffSetSpeakerArrangement = 42,
    kEffGetSpeakerArrangement = 69,
    kEffStartProcess = 71,
    kEffStopProcess = 72,
};

// The host's interface version: VST 2.4.
constexpr intptr_t kHostVersion = 2400;

// Text lengths the interface promises plug-ins, terminator excluded: hosts
// must allow at least this much, and plug-ins may rely on no more.
constexpr int kMaxParameterText = 8;  // names, labels, display texts
constexpr int kMaxProgramName = 24;

}  // namespace orvane::vst2
