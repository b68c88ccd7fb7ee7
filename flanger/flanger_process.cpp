// The flanger's sample loop. Every formula is evaluated in double precision
// and rounded to a 32-bit float exactly where a value is stored; the casts to
// float below mark those points and must stay where they are for the output
// to be bit-exact.

#include <cmath>

#include "flanger/flanger_effect.h"

namespace {

constexpr double kSweepUnit = 512.0;            // samples of delay per unit of sweep position
constexpr double kIncrementDivisor = 5512.5;    // one full cycle takes 11025 / rate samples
constexpr std::int32_t kLineMask = FlangerEffect::kLineLength - 1;
// Beyond this distance a 32-bit float cannot hold a read position to within
// one sample, so the interpolation fraction would leave [0, 1].
constexpr double kExactReadLimit = 16777216.0;  // 2^24

float stored(double value) { return static_cast<float>(value); }

// Reads `line` at `position` samples (fractional, possibly negative or past
// the end: it wraps around the line), interpolating linearly between the two
// entries that enclose it.
float readLine(const float* line, double position, std::int32_t writePos) {
    if (!(std::fabs(position) <= kExactReadLimit)) {
        // Only reachable with parameter values far outside [0, 1]. Reducing
        // the position modulo the line length first keeps the fraction in
        // [0, 1]; a position that is not a number (or infinite) reads at the
        // write position.
        position = std::fmod(position, static_cast<double>(FlangerEffect::kLineLength));
        if (std::isnan(position)) position = writePos;
        if (position < 0.0) position += FlangerEffect::kLineLength;
    }
    const float positionStored = stored(position);
    // Rounded down from the double, before its rounding to 32 bits.
    const auto k0 = static_cast<std::int32_t>(std::floor(position));
    const float fraction = stored(static_cast<double>(positionStored) - k0);
    // Two's complement masking wraps negative indices as adding the length would.
    const float a = line[k0 & kLineMask];
    const float b = line[(k0 + 1) & kLineMask];
    return stored((1.0 - fraction) * a + static_cast<double>(fraction) * b);
}

// A value that is not finite once stored as a 32-bit float would circulate in
// the line forever (0 × NaN is NaN), so the line takes silence instead.
float finiteOrSilence(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

template <bool kAccumulate>
void FlangerEffect::runBlock(float** inputs, float** outputs, std::int32_t sampleFrames) {
    if (sampleFrames <= 0) return;
    const float* in[2] = {inputs[0], inputs[1]};
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    float* line0 = lines[0].get();
    float* line1 = lines[1].get();
    constexpr auto relaxed = std::memory_order_relaxed;

    std::int32_t p = writePos;
    // Once per call: a change of Rate, or the span of Min and Max, or the
    // normaliser of Feedback takes effect with the next block.
    const float range = stored(static_cast<double>(sweepMax.load(relaxed)) - sweepMin.load(relaxed));
    const float increment = stored(static_cast<double>(range) * rate.load(relaxed) / kIncrementDivisor);
    const float normaliser = stored(1.0 / (1.0 + feedback.load(relaxed)));

    for (std::int32_t i = 0; i < sampleFrames; ++i) {
        const float maxNow = sweepMax.load(relaxed);
        const float minNow = sweepMin.load(relaxed);

        // Line 0's sweep moves first and turns only after it has reached or
        // passed a turning point; the position itself is never corrected.
        lfoPos[0] = stored(lfoPos[0] + static_cast<double>(increment) * lfoDir);
        if (lfoPos[0] >= maxNow) {
            lfoDir = -1.0f;
        } else if (!(lfoPos[0] > minNow)) {
            lfoDir = 1.0f;
        }

        // Line 1 is line 0 shifted by the phase, in the direction just set,
        // then reflected once at the bound it crossed.
        float shifted = stored(static_cast<double>(range) * phase.load(relaxed) * lfoDir + lfoPos[0]);
        if (shifted >= maxNow) {
            shifted = stored(2.0 * maxNow - shifted);
        } else if (!(shifted > minNow)) {
            shifted = stored(2.0 * minNow - shifted);
        }
        lfoPos[1] = shifted;

        const double feedbackNow = feedback.load(relaxed);
        float delayed[2];
        float* line[2] = {line0, line1};
        for (int j = 0; j < 2; ++j) {
            // The read comes before the write: an entry at p still holds what
            // was written lineLength samples ago.
            delayed[j] = readLine(line[j], p - kSweepUnit * lfoPos[j], p);
            line[j][p] = finiteOrSilence(stored((feedbackNow * delayed[j] + in[j][i]) * normaliser));
        }

        // The delayed values keep their sides; Swap exchanges the newest entries.
        const bool swapped = swap.load(relaxed) > kSwapThreshold;
        const float newest0 = swapped ? line1[p] : line0[p];
        const float newest1 = swapped ? line0[p] : line1[p];
        const float mix0 = stored((static_cast<double>(delayed[0]) + newest0) * 0.5);
        const float mix1 = stored((static_cast<double>(delayed[1]) + newest1) * 0.5);

        if (kAccumulate) {
            out0[i] = stored(static_cast<double>(out0[i]) + mix0);
            out1[i] = stored(static_cast<double>(out1[i]) + mix1);
        } else {
            out0[i] = mix0;
            out1[i] = mix1;
        }
        p = (p + 1) & kLineMask;
    }
    writePos = p;
}

void FlangerEffect::process(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<true>(inputs, outputs, sampleFrames);
}

void FlangerEffect::processReplacing(float** inputs, float** outputs, std::int32_t sampleFrames) {
    runBlock<false>(inputs, outputs, sampleFrames);
}
