// The plug-in's saved state: the six parameter values in a small versioned
// byte format of its own, and the loops that move it through a host's
// streams.
//
// Format version 1, 32 bytes:
//   bytes 0-3    "OrVn", the plug-in's four-character code
//   bytes 4-7    format version, 1, unsigned 32-bit little-endian
//   bytes 8-31   the six values in parameter ID order (Rate, Min, Max, Swap
//                chan, L/R Phase, Feedback), each an IEEE 754 32-bit float
//                stored little-endian: exactly the values the engine holds
#pragma once

#include <array>
#include <cstdint>

#include "clap/clap_abi.h"
#include "flanger/flanger_parameter_index.h"

namespace orvane_clap {

constexpr std::uint32_t kStateVersion = 1;
constexpr std::size_t kStateSize = 32;

using StateValues = std::array<float, flanger::kNumParams>;
using StateBytes = std::array<std::uint8_t, kStateSize>;

// The bytes of format version 1 for `values`. [any thread]
StateBytes encodeState(const StateValues& values);

// False for anything this version did not write: another signature or
// version, or values that are not numbers in [0, 1] with Min at most Max.
// [any thread]
bool decodeState(const StateBytes& bytes, StateValues* values);

// Writes all of `bytes`, however few the stream takes at a time. False when
// the stream reports an error or stops taking bytes. Within the host's call
// of state save. [main thread]
bool writeAll(const clap_ostream* stream, const std::uint8_t* bytes, std::size_t size);

// Reads one whole state and checks that the stream ends right after it.
// False on a stream error, a state cut short or bytes beyond it. Within the
// host's call of state load. [main thread]
bool readState(const clap_istream* stream, StateBytes* bytes);

}  // namespace orvane_clap
