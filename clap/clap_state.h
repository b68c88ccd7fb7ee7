// The CLAP plug-in's saved state: version 1 of the plug-in's own format
// (formats/saved_state.h: "OrVn", the version, the six values; 32 bytes),
// and the loops that move it through a host's streams.
#pragma once

#include <array>
#include <cstdint>

#include "clap/clap_abi.h"
#include "formats/saved_state.h"

namespace orvane_clap {

using formats::decodeState;
using formats::encodeState;
using formats::kStateSize;
using formats::StateValues;
using StateBytes = std::array<std::uint8_t, kStateSize>;

// Writes all of `bytes`, however few the stream takes at a time. False when
// the stream reports an error or stops taking bytes. Within the host's call
// of state save. [main thread]
bool writeAll(const clap_ostream* stream, const std::uint8_t* bytes, std::size_t size);

// Reads one whole state and checks that the stream ends right after it.
// False on a stream error, a state cut short or bytes beyond it. Within the
// host's call of state load. [main thread]
bool readState(const clap_istream* stream, StateBytes* bytes);

}  // namespace orvane_clap
