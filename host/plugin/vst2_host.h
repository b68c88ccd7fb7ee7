// The numbers only a host needs beside framework/vst2_abi.h (which spells
// every opcode and flag): the interface version it answers and the text
// lengths it must allow.
#pragma once

#include "framework/vst2_abi.h"

namespace orvane::vst2 {

// The host's interface version: VST 2.4.
constexpr intptr_t kHostVersion = 2400;

// Text lengths the interface promises plug-ins, terminator excluded: hosts
// must allow at least this much, and plug-ins may rely on no more.
constexpr int kMaxParameterText = 8;  // names, labels, display texts
constexpr int kMaxProgramName = 24;

}  // namespace orvane::vst2
