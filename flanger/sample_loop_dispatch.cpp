// CPU detection and the choice of the sample loop's variant.

#include "flanger/sample_loop_dispatch.h"

#include <atomic>

namespace flanger {

namespace {

SimdLevel detectSimdLevel() {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's runtime reads the CPU's features (and whether the
    // operating system saves the 256- and 512-bit registers) with CPUID.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("fma")) {
        return SimdLevel::kAvx512;
    }
    // The AVX2 variant fuses exact multiply-adds in its recurrence pass:
    // every CPU with AVX2 that hosts run on has FMA too; one without runs the
    // SSE2 variant.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::kAvx2;
#endif
#if defined(__SSE2__)
    return SimdLevel::kSse2;
#else
    return SimdLevel::kScalar;
#endif
}

SimdLevel lower(SimdLevel a, SimdLevel b) { return a < b ? a : b; }

LoopVariant variantFor(SimdLevel level) {
    switch (level) {
        case SimdLevel::kAvx512: return runAvx512;
        case SimdLevel::kAvx2: return runAvx2;
        case SimdLevel::kSse2: return runSse2;
        default: return runScalar;
    }
}

// The few-frames path of a level: the AVX2 one serves AVX-512 too (two lanes
// gain nothing from wider registers).
template <bool kAccumulate>
FewFramesVariant fewFramesFor(SimdLevel level) {
    switch (level) {
        case SimdLevel::kAvx512:
        case SimdLevel::kAvx2: return runFewFramesAvx2<kAccumulate>;
        case SimdLevel::kSse2: return runFewFramesSse2<kAccumulate>;
        default: return runFewFramesScalar<kAccumulate>;
    }
}

// Set while the library loads, before any instance exists. The variant in use
// changes only through limitSimdLevel.
const SimdLevel supportedLevel = detectSimdLevel();
std::atomic<SimdLevel> activeLevel{supportedLevel};
std::atomic<LoopVariant> activeVariant{variantFor(supportedLevel)};
static_assert(std::atomic<LoopVariant>::is_always_lock_free, "read on the audio thread");
static_assert(std::atomic<FewFramesVariant>::is_always_lock_free, "read on the audio thread");

}  // namespace

std::atomic<FewFramesVariant> dispatch_detail::fewFrames[2] = {
    {fewFramesFor<false>(supportedLevel)}, {fewFramesFor<true>(supportedLevel)}};

SimdLevel supportedSimdLevel() { return supportedLevel; }

void limitSimdLevel(SimdLevel level) {
    const SimdLevel used = lower(level, supportedLevel);
    activeLevel.store(used, std::memory_order_relaxed);
    activeVariant.store(variantFor(used), std::memory_order_relaxed);
    dispatch_detail::fewFrames[0].store(fewFramesFor<false>(used), std::memory_order_relaxed);
    dispatch_detail::fewFrames[1].store(fewFramesFor<true>(used), std::memory_order_relaxed);
}

SimdLevel activeSimdLevel() { return activeLevel.load(std::memory_order_relaxed); }

LoopVariant activeLoopVariant() { return activeVariant.load(std::memory_order_relaxed); }

}  // namespace flanger
