// Each parameter declared once: its names, its unit, the number a user reads
// for a value and the way back, and how the LV2 port carries it. Every face
// of the effect (the VST 2 texts, the LV2 and CLAP wrappers, and any other)
// reads this table rather than spelling a text or a mapping of its own.
// Needs the C++ standard library and the number texts alone, and no engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flanger/flanger_parameter_index.h"

namespace flanger {

struct ParameterDescription {
    const char* name;        // the VST 2 name, padded as hosts always showed it: "  Rate  "
    const char* label;       // the VST 2 unit label, padded: "   Hz   "
    const char* title;       // the name without padding: "Rate", "Swap chan", "L/R Phase"
    const char* unit;        // the unit without padding, "" where the label is no unit (Swap)
    const char* symbol;      // lower-case identifier for ports and scripts: "rate", "feedback"
    const char* lv2Unit;     // LV2 port unit URI, as orvane.ttl declares; null for none
    float lv2Scale;          // LV2 port value / lv2Scale = engine value
    std::int32_t stepCount;  // 0 continuous; 1 for a switch (Swap chan)
    float defaultValue;      // the value a new instance starts at
};

// Indexed by Parameter. Names and labels are at most nine characters, as
// VST 2 hosts have always taken them. Swap's label is its unswapped display text, not a unit.
// LV2 scales: Rate in Hz of the sweep at 44100 samples per second (4 × rate),
// Min and Max in samples of delay (512 × position), Swap a toggle, L/R Phase
// in degrees (180 × phase), Feedback in percent (100 × feedback). The powers
// of two change only the exponent, so every value in [0, 1] has a port value
// that divides to exactly it.
inline constexpr ParameterDescription kParameters[kNumParams] = {
    {"  Rate  ", "   Hz   ", "Rate", "Hz", "rate", "http://lv2plug.in/ns/extensions/units#hz", 4.0f,
     0, kDefaultValues[kRate]},
    {"  Min   ", "   Hz   ", "Min", "Hz", "min", "http://lv2plug.in/ns/extensions/units#frame",
     512.0f, 0, kDefaultValues[kMin]},
    {"  Max   ", "   Hz   ", "Max", "Hz", "max", "http://lv2plug.in/ns/extensions/units#frame",
     512.0f, 0, kDefaultValues[kMax]},
    {"Swap chan", " L   R ", "Swap chan", "", "swap", nullptr, 1.0f, 1, kDefaultValues[kSwap]},
    {"L/R Phase", "degrees", "L/R Phase", "degrees", "phase",
     "http://lv2plug.in/ns/extensions/units#degree", 180.0f, 0, kDefaultValues[kPhase]},
    {"Feedback", "   %  ", "Feedback", "%", "feedback", "http://lv2plug.in/ns/extensions/units#pc",
     100.0f, 0, kDefaultValues[kFeedback]},
};

// False for an index that names no parameter.
constexpr bool isParameter(std::int32_t index) { return index >= 0 && index < kNumParams; }

// The number shown for a stored value, in the parameter's unit, at a fixed
// 44100 samples per second (the host's rate does not enter it): Rate in Hz of
// the sweep, Min and Max in Hz of the first notch, 44100 / (position × 256 +
// 1), Phase in degrees, Feedback in percent; Swap shows the value itself.
// Computed in double precision, unclamped.
double shownValue(Parameter parameter, float value);

// The inverse of shownValue: the value that shows `shown`. False where no
// value shows it (a notch frequency of zero or below).
bool valueFromShown(Parameter parameter, double shown, double* value);

// The VST 2 display text for a stored value, exactly as getParameterDisplay
// writes it: eight characters for numbers (number_text::formatFloat of the
// shown value as a float), " L   R " or " R   L " for Swap. `text` holds at
// least 9 bytes.
void displayText(Parameter parameter, float value, char* text);

// What a host shows beside its own controls: the display text without its
// padding, then a space and the unit where there is one ("0.159999 Hz",
// "L   R"). The value is shown unclamped, as a float. Cut to `capacity` bytes,
// terminator included. False for NaN, a null `out` or a capacity of 0.
bool valueText(Parameter parameter, double value, char* out, std::size_t capacity);

// Parses what a user types in the shown units: a number, optionally followed
// by the unit in any case ("0.4 Hz", "90", "50 %"), or for Swap "L R" or
// "R L" however spaced. Values beyond [0, 1] are brought to the nearest end.
// False, leaving `value` alone, for a text that is none of these or a null
// pointer. Reads the C locale's decimal point, whatever the process's locale.
bool parseValueText(Parameter parameter, const char* text, double* value);

}  // namespace flanger
