// The six parameters as CLAP hosts see them: IDs, ranges, flags, names, and
// texts in both directions. The texts come from the engine's own VST 2 text
// operations, so both formats show the same digits.
#pragma once

#include <cstdint>

#include "clap/clap_abi.h"
#include "flanger/flanger_effect.h"

namespace orvane_clap {

// Parameter IDs are the VST 2 indices, 0 Rate to 5 Feedback. Sessions store
// them: never renumber or reuse one.
bool isParameterId(clap_id id);

// Plain values run over [0, 1], the VST 2 range, with the VST 2 defaults.
constexpr double kMinValue = 0.0;
constexpr double kMaxValue = 1.0;

// The value the engine stores for a host's plain value: rounded to a 32-bit
// float and kept within [0, 1]. False for a value that is not a number.
bool engineValue(double value, float* stored);

// Fills `info` for the parameter with ID `index`; false out of range. The
// name is the engine's, without its padding. `texts` is an engine used only
// for its texts. [main thread]
bool parameterInfo(FlangerEffect& texts, std::uint32_t index, clap_param_info* info);

// Writes what a VST 2 host shows for `value`: the engine's display text and,
// for the parameters that have one, its unit ("0.159999 Hz", "L   R"), cut to
// `capacity` bytes with the terminator. False for an unknown ID, a value that
// is not a number or no room. `texts` is an engine used only for its texts:
// it shows any value, Min above Max included. [main thread]
bool valueToText(FlangerEffect& texts, clap_id id, double value, char* out, std::uint32_t capacity);

// Parses what a user types in the shown units: a number, optionally followed
// by the unit ("0.4 Hz", "90", "50 %"), or for Swap chan "L R" or "R L".
// Values beyond the range are brought to its nearest end. False for an
// unknown ID or a text that is none of these. [main thread]
bool textToValue(FlangerEffect& texts, clap_id id, const char* text, double* value);

}  // namespace orvane_clap
