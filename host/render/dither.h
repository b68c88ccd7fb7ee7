// Float samples on their way into a 16- or 24-bit file, rounded here to the
// file's step, with TPDF dither unless it is turned off: each sample gets
// the difference of two uniform random numbers of one step each (a
// triangular density over two steps) before rounding. The file writer then
// finds every sample already on its grid, so the file holds exactly what is
// computed here. (Left to itself, libsndfile's clipping conversion rounds
// down, not to the nearest step: half a step of negative offset.)
#pragma once

#include <cstdint>

namespace orvane {

class Quantizer {
   public:
    // `bits`: 16 or 24. The same seed gives the same noise, sample for
    // sample; without `dither` the seed is unused.
    Quantizer(int bits, bool dither, uint64_t seed);

    // Rounds (and dithers) `count` samples in place. Exact zeros (digital silence) stay
    // zero; NaN and infinities are left for the writer's own handling; the
    // result is clamped to the largest steps the format holds.
    void apply(float* samples, int64_t count);

    // The size of one step of the output, 2^-(bits-1) of full scale.
    double step() const { return 1.0 / scale_; }

   private:
    double uniform();  // in [0, 1)

    double scale_;  // steps per full scale: 2^(bits-1)
    bool dither_;
    uint64_t state_;
};

// A seed for when the user gives none: different on every run.
uint64_t freshSeed();

}  // namespace orvane
