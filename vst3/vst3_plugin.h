// One VST 3 instance of the flanger: a single object that is component,
// audio processor and edit controller at once, and the class ID that
// names it.
#pragma once

#include "vst3/vst3_abi.h"

namespace orvane_vst3 {

// The class ID as its four words; hosts store it in sessions: never change it.
#define ORVANE_VST3_CLASS_ID VST3_UID(0x4F72566Eu, 0x27B24B93u, 0x9D0C9636u, 0xA612ABC0u)

// A new instance with one reference, answered as interface `iid`
// (VST3_RESULT_OK), or VST3_NO_INTERFACE for an interface it lacks
// (nothing then lives on), VST3_OUT_OF_MEMORY when memory is short. [main thread]
vst3_result createInstance(const std::uint8_t* iid, void** obj);

}  // namespace orvane_vst3
