// The parameters as VST 3 hosts see them: the six of the effect with the
// IDs 0-5 (never renumbered or reused: sessions store them) and the host's
// bypass switch, their infos, the conversions between normalised and plain
// values, and the texts. Normalised values are the VST 2 values.
#pragma once

#include <cstdint>

#include "flanger/flanger_parameter_index.h"
#include "vst3/vst3_abi.h"

namespace orvane_vst3 {

// The bypass switch: outside 0-5, so that the effect's own IDs stay the
// VST 2 indices.
constexpr vst3_param_id kBypassId = 100;
// Every parameter a host lists: the six, then bypass.
constexpr std::int32_t kParameterCount = flanger::kNumParams + 1;

// True for the six IDs 0-5.
inline bool isEffectParameter(vst3_param_id id) {
    return id < static_cast<vst3_param_id>(flanger::kNumParams);
}
inline bool isParameter(vst3_param_id id) { return isEffectParameter(id) || id == kBypassId; }

// The parameter listed at `index` (0-5: the six, 6: bypass), or -1.
std::int64_t idAtIndex(std::int32_t index);

// The value a normalised value gives: NaN stays NaN (the caller ignores it),
// anything else is brought into [0, 1].
double clampedValue(double normalized);

// Bypass is on from 0.5 up, the middle of its one step.
inline bool bypassOn(double normalized) { return normalized >= 0.5; }

// Fills `info` for the parameter listed at `index`; false out of range. [main thread]
bool parameterInfo(std::int32_t index, vst3_parameter_info* info);

// Plain values: the normalised ones for the five continuous parameters (the
// VST 2 range; the texts carry the units), 0 or 1 for the two switches, as
// their texts read (Swap chan above 0.5, bypass from 0.5). An unknown ID
// gives the value back. Lock- and allocation-free. [any thread]
double toPlain(vst3_param_id id, double normalized);
double toNormalized(vst3_param_id id, double plain);

// The text a host shows for `normalized` into `out` (128 UTF-16 units):
// the VST 2 display text and its unit. False for an unknown ID, NaN or a
// null buffer. [main thread]
bool valueToText(vst3_param_id id, double normalized, vst3_char16* out);

// Parses what a user types in the shown units; false for an unknown ID or
// a text that is none of them. [main thread]
bool textToValue(vst3_param_id id, const vst3_char16* text, double* normalized);

// Copies ASCII `text` into a UTF-16 buffer of `capacity` units, cut to fit
// with its terminator.
void copyText(const char* text, vst3_char16* out, std::size_t capacity);

}  // namespace orvane_vst3
