// The sample loop on AVX2: eight samples per step in 32-bit floats where
// that is exact, otherwise four per step in 256-bit doubles, with the line
// entries gathered. Compiled for AVX2 and FMA by the pragmas below (not by
// a compiler flag, so that no inline function of the standard library is
// emitted here with AVX2 instructions and then shared with the baseline
// code); it runs only where the CPU reports both (sample_loop_dispatch.cpp).
// The build forbids contraction, so FMA instructions appear only where the
// code asks for them: in the recurrence pass, on exact products.
// With mingw-w64, GCC assumes a 32-byte aligned stack for 256-bit spills
// that Windows does not give; the build assembles every aligned vector move
// as an unaligned one there (CMakeLists.txt), so such a spill cannot fault.

#include "flanger/sample_loop.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

#include "flanger/sample_loop_avx2_ops.h"
#include "flanger/sample_loop_stretches.h"

namespace flanger {
namespace {

// Eight samples per step in 32-bit floats wherever that is exact, with the
// interpolation (and, with feedback, the line value) in two halves of four
// doubles: the shortcuts of the AVX-512 steps (sample_loop_avx512.cpp, whose
// comments carry the full proofs) on eight lanes.
struct EightWide {
    static constexpr std::int32_t kSamples = 8;
    static constexpr bool kFloat = true;  // and runFour's float shortcuts where it refuses
    // Next to the write position, the recurrence pass with its products
    // fused; blocks that the eight-wide steps cannot take run four-wide
    // steps with it.
    using NearWriteMultiplyAdd = vector_loop::FusedMultiplyAdd;
    using Plain = vector_loop::FourSteps<false, vector_loop::FusedMultiplyAdd>;

    // Where one line is read on eight samples: the lower entries k0 (not yet
    // wrapped to the line) and the interpolation fractions.
    struct Reads {
        __m256i k0;
        __m256 fraction;
    };

    // Reads at `position` (units of 512 samples) from write indices p to
    // p + 7. Answers false when the delay D = 512 × position of some lane l
    // lies outside (l + 1, kLineLength] (or is not a number).
    //
    // Exact (as readSixteen proves): for such D the float product 512 ×
    // position is exact, and so is the double difference x = (p + l) − D that
    // runSample computes (D is a multiple of 2^-23, |x| < 2^11); hence the
    // float difference rounds x once, as runSample's store does; floor(x) =
    // p + l − ceil(D), with ceil(D) an integer of at most 1024 that the
    // conversion takes exactly; and the fraction float(double(xf) − k0) is
    // the float difference xf − k0 (double rounding is innocuous,
    // sample_loop.h). The range also keeps the step's reads off the entries
    // that its earlier lanes write: lane l reads p + l − ceil(D) and the one
    // above, both at most p − 1 and above p + l − kLineLength − 1, so the
    // step's loads may all come before its stores.
    static bool readEight(__m256 position, __m256i writeIndex, Reads& reads) {
        const __m256 delay =
            _mm256_mul_ps(position, _mm256_set1_ps(static_cast<float>(kSweepUnit)));
        const __m256 lowest = _mm256_setr_ps(1, 2, 3, 4, 5, 6, 7, 8);
        const __m256 within =
            _mm256_and_ps(_mm256_cmp_ps(delay, lowest, _CMP_GT_OQ),
                          _mm256_cmp_ps(delay, _mm256_set1_ps(kLineLength), _CMP_LE_OQ));
        if (_mm256_movemask_ps(within) != 0xff) return false;
        const __m256i delayUp = _mm256_cvttps_epi32(_mm256_ceil_ps(delay));
        reads.k0 = _mm256_sub_epi32(writeIndex, delayUp);
        const __m256 x = _mm256_sub_ps(_mm256_cvtepi32_ps(writeIndex), delay);
        reads.fraction = _mm256_sub_ps(x, _mm256_cvtepi32_ps(reads.k0));
        return true;
    }

    // (1 − fraction) × a + fraction × b in double, stored, as readLine
    // computes it; the entries are loaded as two neighbouring runs where the
    // eight lanes read neighbouring entries (the usual case while the sweep
    // moves by less than a sample per sample), gathered otherwise.
    static __m256 interpolate(const float* line, const Reads& reads) {
        const __m256i mask = _mm256_set1_epi32(kLineMask);
        const __m256i lower = _mm256_and_si256(reads.k0, mask);
        const std::int32_t first = _mm_cvtsi128_si32(_mm256_castsi256_si128(lower));
        const __m256i neighbours =
            _mm256_add_epi32(_mm256_set1_epi32(first), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        __m256 a, b;
        if (first <= kLineLength - 9 &&
            _mm256_movemask_epi8(_mm256_cmpeq_epi32(lower, neighbours)) == -1) {
            a = _mm256_loadu_ps(line + first);
            b = _mm256_loadu_ps(line + first + 1);
        } else {
            a = _mm256_i32gather_ps(line, lower, 4);
            b = _mm256_i32gather_ps(
                line, _mm256_and_si256(_mm256_add_epi32(reads.k0, _mm256_set1_epi32(1)), mask), 4);
        }
        const __m256d one = _mm256_set1_pd(1.0);
        const __m256d fractionLow = low(reads.fraction);
        const __m256d fractionHigh = high(reads.fraction);
        return narrow(_mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fractionLow), low(a)),
                                    _mm256_mul_pd(fractionLow, low(b))),
                      _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(one, fractionHigh), high(a)),
                                    _mm256_mul_pd(fractionHigh, high(b))));
    }

    // The eight lanes as two halves of four doubles, and back.
    static __m256d low(__m256 f) { return _mm256_cvtps_pd(_mm256_castps256_ps128(f)); }
    static __m256d high(__m256 f) { return _mm256_cvtps_pd(_mm256_extractf128_ps(f, 1)); }
    static __m256 narrow(__m256d lowHalf, __m256d highHalf) {
        return _mm256_set_m128(_mm256_cvtpd_ps(highHalf), _mm256_cvtpd_ps(lowHalf));
    }

    // Lanes that are not finite become 0.0, as finiteOrSilence does: |v| < ∞
    // is false for infinities and NaNs.
    static __m256 finiteOrSilence(__m256 v) {
        const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v);
        return _mm256_and_ps(
            v, _mm256_cmp_ps(magnitude, _mm256_set1_ps(__builtin_huge_valf()), _CMP_LT_OQ));
    }

    // The value a line stores: (feedback × d + input) × normaliser, stored,
    // with silence for a value that is not finite.
    template <bool kNoFeedback>
    static __m256 lineValue(const BlockSettings& settings, __m256 delayed, __m256 input) {
        if (kNoFeedback) {
            // Feedback ±0: the normaliser is float(1 / (1 ± 0)) = 1, and d is
            // finite (an interpolation of finite entries), so feedback × d is
            // a zero, the same in float as in double, and adding it to the
            // input is exact in either: the value is the float sum.
            const __m256 feedback = _mm256_set1_ps(static_cast<float>(settings.feedback));
            return finiteOrSilence(_mm256_add_ps(_mm256_mul_ps(feedback, delayed), input));
        }
        const __m256d feedback = _mm256_set1_pd(settings.feedback);
        const __m256d normaliser = _mm256_set1_pd(settings.normaliser);
        return finiteOrSilence(
            narrow(_mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(feedback, low(delayed)), low(input)),
                                 normaliser),
                   _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(feedback, high(delayed)), high(input)),
                                 normaliser)));
    }

    // (d + newest) × 0.5 in double, stored: the float product 0.5 × (d +
    // newest) wherever the float sum is finite (proved at mixBoth in
    // sample_loop_avx512.cpp; d and the newest entries are finite, so a sum
    // that is not finite overflowed), the double form for steps where one
    // overflowed.
    static void mix(__m256 d0, __m256 d1, __m256 newest0, __m256 newest1, __m256& mix0,
                    __m256& mix1) {
        const __m256 sum0 = _mm256_add_ps(d0, newest0);
        const __m256 sum1 = _mm256_add_ps(d1, newest1);
        const __m256 infinity = _mm256_set1_ps(__builtin_huge_valf());
        const __m256 sign = _mm256_set1_ps(-0.0f);
        const __m256 overflowed =
            _mm256_or_ps(_mm256_cmp_ps(_mm256_andnot_ps(sign, sum0), infinity, _CMP_EQ_OQ),
                         _mm256_cmp_ps(_mm256_andnot_ps(sign, sum1), infinity, _CMP_EQ_OQ));
        if (__builtin_expect(_mm256_movemask_ps(overflowed) == 0, 1)) {
            const __m256 half = _mm256_set1_ps(0.5f);
            mix0 = _mm256_mul_ps(sum0, half);
            mix1 = _mm256_mul_ps(sum1, half);
            return;
        }
        mixWide(d0, newest0, mix0);
        mixWide(d1, newest1, mix1);
    }

    // (d + newest) × 0.5 in double, stored, as runSample computes it.
    static void mixWide(__m256 d, __m256 newest, __m256& mixed) {
        const __m256d half = _mm256_set1_pd(0.5);
        mixed = narrow(_mm256_mul_pd(_mm256_add_pd(low(d), low(newest)), half),
                       _mm256_mul_pd(_mm256_add_pd(high(d), high(newest)), half));
    }

    // Line 1's positions on eight samples where line 0 is at `line0` and
    // moves in the directions `dir`, as placeLine1 gives them: range × phase
    // × dir + pos0 in double, stored, then reflected at the bound it reached
    // (in float: exact, as placeLine1Four in sample_loop_vector.h proves).
    static __m256 placeLine1(const BlockSettings& settings, __m256 line0, __m256 dir) {
        const __m256d rangePhase = _mm256_set1_pd(settings.rangePhase);
        const __m256 shifted =
            narrow(_mm256_add_pd(_mm256_mul_pd(rangePhase, low(dir)), low(line0)),
                   _mm256_add_pd(_mm256_mul_pd(rangePhase, high(dir)), high(line0)));
        const __m256 atMax = _mm256_cmp_ps(shifted, _mm256_set1_ps(settings.sweepMax),
                                           _CMP_GE_OQ);  // false for NaN
        const __m256 atMin =
            _mm256_andnot_ps(atMax, _mm256_cmp_ps(shifted, _mm256_set1_ps(settings.sweepMin),
                                                  _CMP_NGT_UQ));  // true for NaN
        const __m256 fromMax = _mm256_sub_ps(_mm256_set1_ps(settings.twiceMax), shifted);
        const __m256 fromMin = _mm256_sub_ps(_mm256_set1_ps(settings.twiceMin), shifted);
        return _mm256_or_ps(
            _mm256_or_ps(_mm256_and_ps(atMax, fromMax), _mm256_and_ps(atMin, fromMin)),
            _mm256_andnot_ps(_mm256_or_ps(atMax, atMin), shifted));
    }

    // Eight samples from frame i, written at p to p + 7 (contiguous), with
    // line 0's sweep at positions0 and line 1's at positions1. With
    // kLine1Follows the caller has made sure that line 1 sits where line 0
    // does (at phase 0, with line 0 strictly between the turning points, up
    // to the sign of a zero, which no later step can see), and positions1 is
    // not read.
    template <bool kNoFeedback, bool kLine1Follows>
    static bool runEight(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                         __m256 positions0, __m256 positions1) {
        const __m256i writeIndex =
            _mm256_add_epi32(_mm256_set1_epi32(p), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        Reads reads0, reads1;
        if (!readEight(positions0, writeIndex, reads0)) return false;
        if (kLine1Follows) {
            reads1 = reads0;
        } else if (!readEight(positions1, writeIndex, reads1)) {
            return false;
        }
        // Inputs first: the host's channels may share memory with the outputs.
        const __m256 in0 = _mm256_loadu_ps(settings.inputs[0] + i);
        const __m256 in1 = _mm256_loadu_ps(settings.inputs[1] + i);
        // Both lines are read before either is written.
        const __m256 d0 = interpolate(settings.line[0], reads0);
        const __m256 d1 = interpolate(settings.line[1], reads1);
        const __m256 v0 = lineValue<kNoFeedback>(settings, d0, in0);
        const __m256 v1 = lineValue<kNoFeedback>(settings, d1, in1);
        _mm256_storeu_ps(settings.line[0] + p, v0);
        _mm256_storeu_ps(settings.line[1] + p, v1);
        __m256 mix0, mix1;
        if (!kNoFeedback) {
            // In double: with feedback the lines' echoes decay through the
            // subnormal floats, which float arithmetic handles slowly on many
            // CPUs (a microcode assist per instruction); they are normal
            // doubles.
            mixWide(d0, settings.swapped ? v1 : v0, mix0);
            mixWide(d1, settings.swapped ? v0 : v1, mix1);
        } else if (settings.swapped) {
            mix(d0, d1, v1, v0, mix0, mix1);
        } else {
            mix(d0, d1, v0, v1, mix0, mix1);
        }
        if (settings.accumulate) {
            // The sum of two floats rounded through double is their float sum.
            mix0 = _mm256_add_ps(_mm256_loadu_ps(settings.outputs[0] + i), mix0);
            mix1 = _mm256_add_ps(_mm256_loadu_ps(settings.outputs[1] + i), mix1);
        }
        _mm256_storeu_ps(settings.outputs[0] + i, mix0);
        _mm256_storeu_ps(settings.outputs[1] + i, mix1);
        return true;
    }

    // Whether the steps may take any of the block: not where Max is at most
    // 8 / 512, which keeps lane 7's delay at most 8 while line 0 lies below
    // Max (readEight refuses those).
    static bool mayTake(const BlockSettings& settings, bool) {
        return settings.sweepMax > 8.0f / static_cast<float>(kSweepUnit);
    }

    // Only for blocks that mayTake.
    static bool run(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                    const float* pos0, const float* dir, bool phaseZero) {
        const __m256 positions = _mm256_loadu_ps(pos0);
        const bool noFeedback = settings.feedback == 0.0;
        if (phaseZero) {
            const __m256 inside = _mm256_and_ps(
                _mm256_cmp_ps(positions, _mm256_set1_ps(settings.sweepMax), _CMP_LT_OQ),
                _mm256_cmp_ps(positions, _mm256_set1_ps(settings.sweepMin), _CMP_GT_OQ));
            if (_mm256_movemask_ps(inside) == 0xff) {
                return noFeedback ? runEight<true, true>(settings, p, i, positions, positions)
                                  : runEight<false, true>(settings, p, i, positions, positions);
            }
        }
        const __m256 line1 = placeLine1(settings, positions, _mm256_loadu_ps(dir));
        return noFeedback ? runEight<true, false>(settings, p, i, positions, line1)
                          : runEight<false, false>(settings, p, i, positions, line1);
    }
};

}  // namespace

LinePositions runAvx2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return vector_loop::runBlock<vector_loop::Avx2, EightWide>(settings, start, count);
}

// The SSE2 per-sample step in the AVX2 instruction set: one rounding
// instruction for the floor, and three-operand forms that save the copies.
template <bool kAccumulate>
void runFewFramesAvx2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count) {
    vector_loop::runFewFramesAt<vector_loop::Avx2, kAccumulate>(state, inputs, outputs, count);
}
template void runFewFramesAvx2<false>(LoopState&, float* const*, float* const*, std::int32_t);
template void runFewFramesAvx2<true>(LoopState&, float* const*, float* const*, std::int32_t);

}  // namespace flanger

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#else  // no AVX2 code in this build, and detection never picks it: the portable loop stands in

namespace flanger {
LinePositions runAvx2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return runScalar(settings, start, count);
}
template <bool kAccumulate>
void runFewFramesAvx2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count) {
    runFewFramesScalar<kAccumulate>(state, inputs, outputs, count);
}
template void runFewFramesAvx2<false>(LoopState&, float* const*, float* const*, std::int32_t);
template void runFewFramesAvx2<true>(LoopState&, float* const*, float* const*, std::int32_t);
}  // namespace flanger

#endif
