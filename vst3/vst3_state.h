// The VST 3 plug-in's saved state: version 2 of the plug-in's own format
// (formats/saved_state.h: "OrVn", the version, the six values, the flags
// word with bypass; 36 bytes), moved through a host's IBStream.
#pragma once

#include <array>
#include <cstdint>

#include "formats/saved_state.h"
#include "vst3/vst3_abi.h"

namespace orvane_vst3 {

using StateBytes = std::array<std::uint8_t, formats::kFlaggedStateSize>;

// What a state holds.
struct SavedState {
    formats::StateValues values;
    bool bypass;
};

// Writes the state at the stream's position, however few bytes the stream
// takes at a time. False when the stream reports an error or stops taking
// bytes.
bool writeState(vst3_bstream* stream, const SavedState& state);

// Reads one state from the stream's position; bytes after it are the
// host's and stay unread. False on a null stream, a read error, a state cut
// short or bytes that are no state of this version; `state` is left alone
// then.
bool readState(vst3_bstream* stream, SavedState* state);

}  // namespace orvane_vst3
