// The plug-in's saved state in the formats beside VST 2: the six parameter
// values in a small versioned byte format of the plug-in's own, all numbers
// little-endian whatever the machine.
//
// Version 1, 32 bytes (CLAP):
//   bytes 0-3    "OrVn", the plug-in's four-character code
//   bytes 4-7    format version, 1, unsigned 32-bit
//   bytes 8-31   the six values in parameter ID order (Rate, Min, Max, Swap
//                chan, L/R Phase, Feedback), each an IEEE 754 32-bit float:
//                exactly the values the engine holds
// Version 2, 36 bytes (VST 3): version 1's layout with version 2 in bytes
// 4-7, then
//   bytes 32-35  flags, unsigned 32-bit: bit 0 bypass on; other bits zero
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "flanger/flanger_parameter_index.h"

namespace formats {

constexpr std::uint32_t kStateVersion = 1;
constexpr std::size_t kStateSize = 32;
constexpr std::uint32_t kFlaggedStateVersion = 2;
constexpr std::size_t kFlaggedStateSize = 36;
constexpr std::uint32_t kStateFlagBypass = 1;

using StateValues = std::array<float, flanger::kNumParams>;

// The bytes of each version for `values` (and `flags`). [any thread]
std::array<std::uint8_t, kStateSize> encodeState(const StateValues& values);
std::array<std::uint8_t, kFlaggedStateSize> encodeFlaggedState(const StateValues& values,
                                                               std::uint32_t flags);

// False for anything the version did not write: another signature or
// version, values that are not numbers in [0, 1] with Min at most Max, or
// (version 2) unknown flags. `values` and `flags` are left alone then.
// [any thread]
bool decodeState(const std::array<std::uint8_t, kStateSize>& bytes, StateValues* values);
bool decodeFlaggedState(const std::array<std::uint8_t, kFlaggedStateSize>& bytes,
                        StateValues* values, std::uint32_t* flags);

}  // namespace formats
