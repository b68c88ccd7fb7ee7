/*
 * Samples a piecewise-linear parameter curve, after an optional one-time conversion of frame times
 * into seconds.
 */
#include "host/render/automation.h"

#include <cstddef>

namespace orvane {

void Automation::toSeconds(double sampleRate) {
    if (!inFrames) return;
    // For example, frame 22050 at 44100 Hz becomes 0.5 s; clearing inFrames makes a second call do
    // nothing.
    for (auto& point : points) point.first /= sampleRate;
    inFrames = false;
}

float Automation::valueAt(double seconds) const {
    if (seconds <= points.front().first) return points.front().second;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto& [t1, v1] = points[i];
        // Points at or before `seconds` are passed over, so t0 <= seconds < t1 and equal times
        // never divide by zero.
        if (seconds >= t1) continue;
        const auto& [t0, v0] = points[i - 1];
        // For points (1, 0.2) and (3, 0.6) at 2 s, share is 0.5 and the value is 0.4.
        const double share = (seconds - t0) / (t1 - t0);
        return static_cast<float>(v0 + share * (static_cast<double>(v1) - v0));
    }
    return points.back().second;
}

}  // namespace orvane
