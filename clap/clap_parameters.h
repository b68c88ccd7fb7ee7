// The six parameters as CLAP hosts see them: IDs, ranges, flags, names, and
// texts in both directions, all from the one parameter description, so that
// CLAP and VST 2 hosts show the same digits.
#pragma once

#include <cstdint>

#include "clap/clap_abi.h"

namespace orvane_clap {

// Parameter IDs are the VST 2 indices, 0 Rate to 5 Feedback. Sessions store
// them: never renumber or reuse one. [any thread]
bool isParameterId(clap_id id);

// Plain values run over [0, 1], the VST 2 range, with the VST 2 defaults.
constexpr double kMinValue = 0.0;
constexpr double kMaxValue = 1.0;

// The value the engine stores for a host's plain value: rounded to a 32-bit
// float and kept within [0, 1]. False for a value that is not a number.
// [any thread]
bool engineValue(double value, float* stored);

// Fills `info` for the parameter with ID `index`; false out of range. The
// name is the VST 2 name without its padding. [main thread]
bool parameterInfo(std::uint32_t index, clap_param_info* info);

// Writes what a VST 2 host shows for `value`: the display text and, for the
// parameters that have one, its unit ("0.159999 Hz", "L   R"), cut to
// `capacity` bytes with the terminator. Any value is shown as it would be
// stored, Min above Max included. False for an unknown ID, a value that is
// not a number or no room. [main thread]
bool valueToText(clap_id id, double value, char* out, std::uint32_t capacity);

// Parses what a user types in the shown units: a number, optionally followed
// by the unit ("0.4 Hz", "90", "50 %"), or for Swap chan "L R" or "R L".
// Values beyond the range are brought to its nearest end. False for an
// unknown ID or a text that is none of these. [main thread]
bool textToValue(clap_id id, const char* text, double* value);

}  // namespace orvane_clap
