// The LV2 face of the effect: its URI, its ports in index order, and the one
// conversion from each control port's value, in units a user reads, to the
// engine's value nominally in [0, 1]. orvane.ttl declares the same ports,
// with the units and scales of flanger/parameter_description.h.
#pragma once

#include <cstdint>

#include "flanger/flanger_parameter_index.h"
#include "flanger/parameter_description.h"

namespace orvane_lv2 {

// Saved sessions refer to the plug-in by this URI: never change it.
constexpr char kPluginUri[] = "urn:orvane:flanger";

// Audio ports first, then the six controls in the VST 2 order.
enum Port : std::uint32_t {
    kInputLeft,
    kInputRight,
    kOutputLeft,
    kOutputRight,
    kFirstControl,  // Rate; the others follow in flanger::Parameter order
    kNumPorts = kFirstControl + flanger::kNumParams
};

// Each control port's value divided by its scale (the parameter
// description's lv2Scale) gives the engine value, as one float division,
// correctly rounded. The powers of two (4, 512, 1) change only the exponent,
// so every engine value in [0, 1] has a port value that maps to exactly it;
// the defaults 0.16 Hz, 15.36 and 112.64 samples reach the engine as exactly
// 0.04, 0.03 and 0.22. Degrees and percent give the float nearest to the
// quotient, which is what a VST 2 host sets when a user types that number
// (70 percent is 0.7f).
inline float toEngineValue(flanger::Parameter parameter, float portValue) {
    return portValue / flanger::kParameters[parameter].lv2Scale;
}

}  // namespace orvane_lv2
