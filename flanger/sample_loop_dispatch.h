// Which variant of the sample loop runs: the widest the CPU supports, found
// when the library loads, unless capped (the tests and benchmarks force each
// variant in turn this way).
#pragma once

#include <atomic>

#include "flanger/sample_loop.h"

namespace flanger {

// The sample loop's variants, widest last. Each gives the same bits.
enum class SimdLevel : int {
    kScalar = 0,  // one sample at a time, portable C++
    kSse2 = 1,    // four samples per step where the read positions allow (x86 baseline)
    kAvx2 = 2,    // eight and four per step, 256-bit doubles, gathered reads (AVX2 and FMA)
    kAvx512 = 3,  // sixteen samples per step, in floats where that is exact
    kWidest = kAvx512,
};

// The level the next blocks use: the widest this CPU runs, capped by
// limitSimdLevel. Lock-free; safe on the audio thread.
SimdLevel activeSimdLevel();
// The widest level this build and CPU support (detected when the library loads).
SimdLevel supportedSimdLevel();
// Caps the level used from the next block on, for the tests and benchmarks
// to force every variant in turn; kWidest removes the cap. [any thread]
void limitSimdLevel(SimdLevel level);

// The variant of activeSimdLevel. Lock-free; safe on the audio thread.
LoopVariant activeLoopVariant();

namespace dispatch_detail {
// The blocks of one to three frames' path of activeSimdLevel, for
// processReplacing [0] and process [1]; changed only with the level.
extern std::atomic<FewFramesVariant> fewFrames[2];
}  // namespace dispatch_detail

// The path for blocks of one to three frames that goes with activeSimdLevel
// (runFewFramesSse2 and its kin); kAccumulate for process. Inline and
// lock-free: one load on the audio thread.
template <bool kAccumulate>
inline FewFramesVariant activeFewFrames() {
    return dispatch_detail::fewFrames[kAccumulate].load(std::memory_order_relaxed);
}

}  // namespace flanger
