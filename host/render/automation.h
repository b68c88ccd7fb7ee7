// Parameter values a render applies: fixed settings before processing, and
// automations, parameters ramped linearly between time points while it runs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

struct ParameterSetting {
    int32_t index;
    float value;  // in [0, 1]
};

// A parameter ramped linearly between time points; before the first point it
// holds the first value, after the last the last value.
class Automation {
   public:
    int32_t index = 0;
    std::vector<std::pair<double, float>> points;  // (seconds, value), times non-decreasing
    // The times are in frames until toSeconds() is called with the sample rate.
    bool inFrames = false;

    float valueAt(double seconds) const;
    void toSeconds(double sampleRate);
};

}  // namespace orvane
