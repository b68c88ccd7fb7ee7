// xorshift32: a tiny random number generator whose sequence is the same on
// every platform and compiler, so that the demo, the checks' test signals
// and their random values repeat exactly from one run to the next.
#pragma once

#include <cstdint>

namespace orvane {

class Xorshift32 {
   public:
    // A seed of 0, which the generator never leaves, counts as 1.
    explicit Xorshift32(uint32_t seed) : state_(seed != 0 ? seed : 1u) {}

    // The next value of the sequence; never 0.
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

   private:
    uint32_t state_;
};

}  // namespace orvane
