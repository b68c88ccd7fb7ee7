// The drivers of the vector loop: a block cut into stretches of samples,
// each run by the widest steps that take it (sample_loop_vector.h), or as a
// recurrence where its reads lie next to the write position
// (sample_loop_near_write.h). Included by one source file per instruction
// set, inside the region compiled for that instruction set, after its
// intrinsics headers.
#pragma once

#include "flanger/sample_loop_near_write.h"
#include "flanger/sample_loop_vector.h"

namespace flanger {
namespace vector_loop {

// Steps of four samples and no wider step (runStretches' `Wide`). With
// kFloatSteps, runFour takes its float shortcuts; stretches whose reads come
// within three samples of the write position run as a recurrence
// (runNearWrite, with `MultiplyAdd`); `Plain` is the set for blocks the float
// shortcuts cannot take. (Internal linkage, like the
// instruction sets' structs: each file compiles its own.)
namespace {
template <bool kFloatSteps, class MultiplyAdd = SeparateMultiplyAdd>
struct FourSteps {
    static constexpr std::int32_t kSamples = 0;
    static constexpr bool kFloat = kFloatSteps;
    using NearWriteMultiplyAdd = MultiplyAdd;
    using Plain = FourSteps<false, MultiplyAdd>;
    static bool mayTake(const BlockSettings&, bool) { return false; }
    static bool run(const BlockSettings&, std::int32_t, std::int32_t, const float*, const float*,
                    bool) {
        return false;
    }
};

// Four samples at a time with runFour's float shortcuts, and the recurrence
// pass next to the write position.
using FloatFourSteps = FourSteps<true>;
}  // namespace

// Runs `count` ≥ 4 samples, four at a time where runFour can take them, or
// first eight at a time where a `Wide` step (kSamples 8) takes them, or as a recurrence next to the
// write position: in blocks for which Wide::mayTake(settings,
// phaseZero), its run(settings, p, i, pos0, dir, phaseZero) answers false, having changed
// nothing, when it does not. Wide::kFloat lets runFour take its float shortcuts. Kept out of line,
// so that the short blocks of runBlock do not pay for its set-up.
template <class V, class Wide>
__attribute__((noinline)) LinePositions runStretches(const BlockSettings& settings,
                                                     LinePositions start, std::int32_t count) {
    // The vector steps reflect line 1 in floats, which needs 2 × Max and
    // 2 × Min as finite floats; only settings far outside [0, 1] lack them.
    if (!std::isfinite(settings.twiceMax) || !std::isfinite(settings.twiceMin)) {
        return runScalar(settings, start, count);
    }
    const bool phaseZero = settings.rangePhase == 0.0;
    const bool wide = Wide::mayTake(settings, phaseZero);
    // Reads come next to the write position only where the sweep reaches
    // below four samples (line 1 stays within the turning points for phase
    // shifts within [0, 1]; beyond, this only decides which steps run).
    const bool nearWrite = !(settings.sweepMin > kNearWriteReach);
    Cursor cursor(settings, start);
    // Sweep positions of one stretch, computed ahead of the lines: vector
    // loads of them then find the scalar stores long retired (a load that
    // spans several pending stores cannot take its data from them and waits).
    alignas(16) float pos0[kSweepStretch];
    alignas(16) float dir[kSweepStretch];
    float lastPos0 = 0.0f;
    float lastDir = 1.0f;
    std::int32_t i = 0;
    while (i < count) {
        // Up to the end of the line, so that each step's writes are contiguous.
        std::int32_t length = kLineLength - cursor.writePos;
        if (length > count - i) length = count - i;
        if (length > kSweepStretch) length = kSweepStretch;
        advanceSweep(settings, cursor, pos0, dir, length);
        std::int32_t p = cursor.writePos;
        std::int32_t k = 0;
        if (nearWrite && runNearWrite<V, typename Wide::NearWriteMultiplyAdd>(settings, p, i, pos0,
                                                                              dir, length)) {
            k = length;
            p += length;
        }
        if (Wide::kSamples == 8 && wide) {
            for (; length - k >= 8; k += 8, p += 8) {
                if (!Wide::run(settings, p, i + k, pos0 + k, dir + k, phaseZero)) {
                    runFourOrSingly<V, Wide::kFloat>(settings, p, i + k, pos0 + k, dir + k,
                                                     phaseZero);
                    runFourOrSingly<V, Wide::kFloat>(settings, p + 4, i + k + 4, pos0 + k + 4,
                                                     dir + k + 4, phaseZero);
                }
            }
        }
        for (; length - k >= 4; k += 4, p += 4) {
            runFourOrSingly<V, Wide::kFloat>(settings, p, i + k, pos0 + k, dir + k, phaseZero);
        }
        for (; k < length; ++k, ++p) {
            runPair<V>(settings, p, i + k, pos0[k], placeLine1(settings, pos0[k], dir[k]));
        }
        cursor.writePos = p & kLineMask;
        lastPos0 = pos0[length - 1];
        lastDir = dir[length - 1];
        i += length;
    }
    return {cursor.writePos, cursor.position, placeLine1(settings, lastPos0, lastDir),
            cursor.direction};
}

// Runs `count` > 0 samples.
template <class V, class Wide>
inline LinePositions runBlock(const BlockSettings& settings, LinePositions start,
                              std::int32_t count) {
    if (count >= 4) {
        // The float shortcuts only for blocks they may take: with Max above
        // 4 / 512 (line 0 lies below Max, so a lower Max keeps lane 3's
        // delay at most 4, which readFourFloat refuses). Other blocks run
        // the steps without them, whose code is smaller and stays inline.
        if (Wide::kFloat && settings.sweepMax > 4.0f / static_cast<float>(kSweepUnit)) {
            return runStretches<V, Wide>(settings, start, count);
        }
        return runStretches<V, typename Wide::Plain>(settings, start, count);
    }
    // Too few for a vector step.
    return runSingly<V>(settings, start, count);
}

}  // namespace vector_loop
}  // namespace flanger
