// The sample loop on AVX-512 (F, DQ, VL and BW): sixteen samples per step,
// both lines, where the sweep and the read positions allow; the AVX2 steps
// (sample_loop_vector.h) for the steps it refuses, and the AVX2 variant for
// short blocks and for settings that no step would take. Every lane gives runSample's bits
// (sample_loop.h); where a value is computed another way than there, the
// comment beside it proves the result the same. Compiled for AVX-512 by the
// pragmas below, like the AVX2 file; it runs only where the CPU reports all
// four extensions (sample_loop_dispatch.cpp).
//
// A step covers sixteen neighbouring line entries p to p + 15 (at any p:
// the loads and stores are the unaligned kind); the samples up to the end of
// the line where a step would cross it, and the last few of a block, run
// through the AVX2 variant.

#include "flanger/sample_loop.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push( \
    __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx512vl,avx512bw,avx2,fma")
// GCC 12's AVX-512 intrinsics start their "undefined" vectors from a
// deliberately uninitialised variable, which this warning then reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "flanger/sample_loop_avx2_ops.h"
#include "flanger/sample_loop_stretches.h"

namespace flanger {
namespace {

using vector_loop::Avx2;

constexpr std::int32_t kStep = 16;  // samples per step

__m512i laneNumbers() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The sixteen lanes as two halves of eight doubles.
__m512d lowHalf(__m512 f) { return _mm512_cvtps_pd(_mm512_castps512_ps256(f)); }
__m512d highHalf(__m512 f) { return _mm512_cvtps_pd(_mm512_extractf32x8_ps(f, 1)); }
__m512 narrowHalves(__m512d low, __m512d high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high),
                              1);
}

// Line 0's positions on the next sixteen samples, computed at once rather
// than as a chain of sixteen additions. Answers false, having changed
// nothing, when they cannot be taken this way; true, with the positions and
// the cursor advanced past them, when none of the sixteen turns.
//
// Exact: a candidate is accepted only when it equals, bit for bit, the float
// sum of the one before it (the cursor's position before the first) and the
// step, which is what stepSweep computes; all sixteen are compared at once,
// each against its own predecessor, so by induction they are stepSweep's
// positions as long as the step stays the same. It does: every candidate lies
// strictly between the turning points, so neither turn test fires (and a NaN
// fails both comparisons). How the candidates are guessed matters only for
// speed: q + k × r, with r the first step as rounded, is what the chain gives
// while the positions keep one exponent, since each sum then rounds the step
// to the same multiple of the spacing of the floats there.
inline bool sweepAtOnce(const BlockSettings& settings, Cursor& cursor, __m512& positions) {
    const float q = cursor.position;
    const float r = (q + cursor.step) - q;
    const __m512 ordinals = _mm512_setr_ps(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const __m512 start = _mm512_set1_ps(q);
    const __m512 candidates = _mm512_fmadd_ps(ordinals, _mm512_set1_ps(r), start);
    // Lane l holds candidate l − 1; lane 0 the current position.
    const __m512 before = _mm512_castsi512_ps(
        _mm512_alignr_epi32(_mm512_castps_si512(candidates), _mm512_castps_si512(start), 15));
    const __m512 chained = _mm512_add_ps(before, _mm512_set1_ps(cursor.step));
    const __mmask16 same =
        _mm512_cmpeq_epi32_mask(_mm512_castps_si512(chained), _mm512_castps_si512(candidates));
    const __mmask16 inside =
        _mm512_cmp_ps_mask(candidates, _mm512_set1_ps(settings.sweepMax), _CMP_LT_OQ) &
        _mm512_cmp_ps_mask(candidates, _mm512_set1_ps(settings.sweepMin), _CMP_GT_OQ);
    if ((same & inside) != 0xffff) return false;
    positions = candidates;
    cursor.position =
        _mm512_cvtss_f32(_mm512_permutexvar_ps(_mm512_set1_epi32(kStep - 1), candidates));
    return true;
}

// Where one line is read on sixteen samples: the lower entries k0 (not yet
// wrapped to the line) and the interpolation fractions.
struct SixteenReads {
    __m512i k0;
    __m512 fraction;
};

// Reads at `position` (units of 512 samples) from write indices p to p + 15.
// Answers false when the delay D = 512 × position of some lane l is out of
// the step's range; otherwise fills `reads` with readLine's k0 and fraction.
// The range is (l + 1, kLineLength] for every lane l, and with kAnyDistance
// (for which the caller takes entries that the step itself writes from the
// step, see takeFromStep) the wider [−kLineLength, kLineLength] without the
// tiny non-zero delays, below 2^-18 in magnitude.
//
// Exact: for D in that range the float product 512 × position is exact (a
// scaling by a power of two that neither overflows nor leaves the normal
// range), and the read position x = (p + l) − D, which runSample computes in
// double, is exact there too: D is 0 or a multiple of 2^-41 and |x| < 2^12,
// so x fits in 53 bits. Hence (a) rounding x to float is the one rounding of
// the float difference (p + l) − D; (b) since p + l is an integer, floor(x)
// = p + l − ceil(D), where ceil(D) is one conversion rounding up (|D| <
// 2^31); (c) the fraction readLine takes, float(double(xf) − k0), is the
// float difference xf − k0 (both floats, |k0| < 2^24; double rounding is
// innocuous, sample_loop.h). Without kAnyDistance the range is also what
// makes the step's order of reads and writes harmless: lane l reads entries
// p + l − ceil(D) and one above, both at most p − 1 and above p + l −
// kLineLength − 1, so never an entry that lanes 0 to l − 1 write; the step's
// loads may all come first.
template <bool kAnyDistance>
inline bool readSixteen(__m512 position, __m512i writeIndex, SixteenReads& reads) {
    const __m512 delay = _mm512_mul_ps(position, _mm512_set1_ps(static_cast<float>(kSweepUnit)));
    __mmask16 within;
    if (kAnyDistance) {
        const __m512 magnitude = _mm512_abs_ps(delay);
        within = _mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(kLineLength), _CMP_LE_OQ) &
                 (_mm512_cmp_ps_mask(magnitude, _mm512_set1_ps(0x1p-18f), _CMP_GE_OQ) |
                  _mm512_cmp_ps_mask(magnitude, _mm512_setzero_ps(), _CMP_EQ_OQ));
    } else {
        const __m512 lowest = _mm512_setr_ps(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
        within = _mm512_cmp_ps_mask(delay, lowest, _CMP_GT_OQ) &
                 _mm512_cmp_ps_mask(delay, _mm512_set1_ps(kLineLength), _CMP_LE_OQ);
    }
    if (within != 0xffff) return false;
    const __m512i delayUp =
        _mm512_cvt_roundps_epi32(delay, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    reads.k0 = _mm512_sub_epi32(writeIndex, delayUp);
    const __m512 x = _mm512_sub_ps(_mm512_cvtepi32_ps(writeIndex), delay);
    reads.fraction = _mm512_sub_ps(x, _mm512_cvtepi32_ps(reads.k0));
    return true;
}

// The two entries each lane interpolates between, k0 and k0 + 1, as the line
// holds them before the step.
inline void loadEntries(const float* line, const SixteenReads& reads, __m512& a, __m512& b) {
    const __m512i mask = _mm512_set1_epi32(kLineMask);
    const __m512i lower = _mm512_and_si512(reads.k0, mask);
    const std::int32_t first = _mm_cvtsi128_si32(_mm512_castsi512_si128(lower));
    // While the sweep moves by less than a sample per sample, the sixteen
    // lanes read within 32 neighbouring entries: two loads and two permutes
    // take them, where the lanes' offsets from lane 0's entry are 0 to 30
    // (and the window does not cross the end of the line).
    const __m512i offset =
        _mm512_sub_epi32(reads.k0, _mm512_permutexvar_epi32(_mm512_setzero_si512(), reads.k0));
    if (first <= kLineLength - 2 * kStep &&
        _mm512_cmp_epu32_mask(offset, _mm512_set1_epi32(2 * kStep - 2), _MM_CMPINT_LE) == 0xffff) {
        const __m512 low = _mm512_loadu_ps(line + first);
        const __m512 high = _mm512_loadu_ps(line + first + kStep);
        a = _mm512_permutex2var_ps(low, offset, high);
        b = _mm512_permutex2var_ps(low, _mm512_add_epi32(offset, _mm512_set1_epi32(1)), high);
    } else {
        a = _mm512_i32gather_ps(lower, line, 4);
        b = _mm512_i32gather_ps(
            _mm512_and_si512(_mm512_add_epi32(reads.k0, _mm512_set1_epi32(1)), mask), line, 4);
    }
}

// Where lane l reads an entry that lanes 0 to l − 1 of the step write (entry
// p + j, j < l, modulo the line), the value lane j writes, taken from
// `written`; answers whether any lane took one.
inline bool takeFromStep(const SixteenReads& reads, std::int32_t p, __m512 written, __m512& a,
                         __m512& b) {
    const __m512i mask = _mm512_set1_epi32(kLineMask);
    const __m512i lanes = laneNumbers();
    const __m512i fromA = _mm512_and_si512(_mm512_sub_epi32(reads.k0, _mm512_set1_epi32(p)), mask);
    const __m512i fromB = _mm512_and_si512(
        _mm512_sub_epi32(_mm512_add_epi32(reads.k0, _mm512_set1_epi32(1)), _mm512_set1_epi32(p)),
        mask);
    const __mmask16 takeA = _mm512_cmp_epu32_mask(fromA, lanes, _MM_CMPINT_LT);
    const __mmask16 takeB = _mm512_cmp_epu32_mask(fromB, lanes, _MM_CMPINT_LT);
    if ((takeA | takeB) == 0) return false;
    a = _mm512_mask_permutexvar_ps(a, takeA, fromA, written);
    b = _mm512_mask_permutexvar_ps(b, takeB, fromB, written);
    return true;
}

// (1 − fraction) × a + fraction × b in double, stored, as readLine computes
// it.
inline __m512 interpolate(const SixteenReads& reads, __m512 a, __m512 b) {
    // fraction × b is exact in double (a product of two floats, 48 bits), so
    // the fused multiply-add rounds once what the separate addition rounds
    // once: the same sum. (1 − fraction) × a is not exact and stays a
    // separate multiplication.
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d fractionLow = lowHalf(reads.fraction);
    const __m512d fractionHigh = highHalf(reads.fraction);
    const __m512d low = _mm512_fmadd_pd(fractionLow, lowHalf(b),
                                        _mm512_mul_pd(_mm512_sub_pd(one, fractionLow), lowHalf(a)));
    const __m512d high = _mm512_fmadd_pd(
        fractionHigh, highHalf(b), _mm512_mul_pd(_mm512_sub_pd(one, fractionHigh), highHalf(a)));
    return narrowHalves(low, high);
}

// Lanes that are not finite become 0.0, as finiteOrSilence does.
inline __m512 finiteOrSilence(__m512 value) {
    // Classes 0x01, 0x08, 0x10, 0x80: quiet NaN, +∞, −∞, signalling NaN.
    return _mm512_maskz_mov_ps(static_cast<__mmask16>(~_mm512_fpclass_ps_mask(value, 0x99)), value);
}

// The value a line stores: (feedback × d + input) × normaliser, stored, with
// silence for a value that is not finite.
template <bool kNoFeedback>
inline __m512 lineValue(const BlockSettings& settings, __m512 delayed, __m512 input) {
    __m512 value;
    if (kNoFeedback) {
        // Feedback ±0: the normaliser is float(1 / (1 ± 0)) = 1, so the value
        // is feedback × d + input, rounded to float. d is finite (an
        // interpolation of finite line entries), so feedback × d is a zero,
        // the same in float as in double, and adding it to the input is exact
        // in either (a zero only decides the sign of a zero sum).
        const __m512 feedback = _mm512_set1_ps(static_cast<float>(settings.feedback));
        value = _mm512_add_ps(_mm512_mul_ps(feedback, delayed), input);
    } else {
        // feedback × d is exact in double (two floats), so the fused
        // multiply-add rounds the sum once, as the separate addition does.
        const __m512d feedback = _mm512_set1_pd(settings.feedback);
        const __m512d normaliser = _mm512_set1_pd(settings.normaliser);
        value = narrowHalves(
            _mm512_mul_pd(_mm512_fmadd_pd(feedback, lowHalf(delayed), lowHalf(input)), normaliser),
            _mm512_mul_pd(_mm512_fmadd_pd(feedback, highHalf(delayed), highHalf(input)),
                          normaliser));
    }
    return finiteOrSilence(value);
}

// (d + newest) × 0.5 in double, stored.
//
// In float where the float sum d + newest is finite. Let s be the exact sum.
// If |s| < 2^-125, s is a float (a multiple of 2^-149 below 2^-125 in
// magnitude) and both forms round 0.5 × s once. Otherwise s rounded to double
// and then halved, and s rounded to float, are at least 2^-125 in magnitude,
// so halving them keeps the normal range and commutes with rounding to float:
// float(0.5 × double(s)) = 0.5 × float(double(s)) = 0.5 × float(s) (double
// rounding is innocuous), which is the float product 0.5 × float(s) unless
// float(s) overflowed; those steps take the double form. So do all steps
// without kFloatMix (with feedback): the lines' echoes then decay through the
// subnormal floats, which float arithmetic handles slowly on many CPUs (a
// microcode assist per instruction); they are normal doubles.
template <bool kFloatMix>
inline void mixBoth(__m512 d0, __m512 d1, __m512 newest0, __m512 newest1, __m512& mix0,
                    __m512& mix1) {
    const __m512 sum0 = _mm512_add_ps(d0, newest0);
    const __m512 sum1 = _mm512_add_ps(d1, newest1);
    const __m512 half = _mm512_set1_ps(0.5f);
    // Classes 0x08 and 0x10: ±∞. d and the newest entries are finite.
    if (kFloatMix &&
        __builtin_expect(
            (_mm512_fpclass_ps_mask(sum0, 0x18) | _mm512_fpclass_ps_mask(sum1, 0x18)) == 0, 1)) {
        mix0 = _mm512_mul_ps(sum0, half);
        mix1 = _mm512_mul_ps(sum1, half);
        return;
    }
    const __m512d halfWide = _mm512_set1_pd(0.5);
    mix0 = narrowHalves(_mm512_mul_pd(_mm512_add_pd(lowHalf(d0), lowHalf(newest0)), halfWide),
                        _mm512_mul_pd(_mm512_add_pd(highHalf(d0), highHalf(newest0)), halfWide));
    mix1 = narrowHalves(_mm512_mul_pd(_mm512_add_pd(lowHalf(d1), lowHalf(newest1)), halfWide),
                        _mm512_mul_pd(_mm512_add_pd(highHalf(d1), highHalf(newest1)), halfWide));
}

// Sixteen samples starting at frame i, written at p to p + 15, with line 0's
// sweep at `positions` moving in `directions`. With kLine1Follows, the caller
// has made sure that line 1 sits where line 0 does on all sixteen. Answers
// false, having changed nothing, when readSixteen refuses a position.
template <bool kLine1Follows, bool kNoFeedback>
inline bool runSixteen(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                       __m512 positions, __m512 directions) {
    const __m512i writeIndex = _mm512_add_epi32(_mm512_set1_epi32(p), laneNumbers());
    SixteenReads reads0, reads1;
    if (!readSixteen<kNoFeedback>(positions, writeIndex, reads0)) return false;
    if (kLine1Follows) {
        reads1 = reads0;
    } else {
        // Line 1's positions as placeLine1 gives them: range × phase × dir +
        // pos0 in double (range × phase × dir is exact: dir is ±1), stored,
        // then reflected at the bound it reached. The reflection 2 × bound −
        // shifted, in double and stored, is the float difference of the
        // float 2 × bound (exact: the caller has checked that it is finite)
        // and shifted: double rounding is innocuous.
        const __m512d rangePhase = _mm512_set1_pd(settings.rangePhase);
        const __m512 shifted = narrowHalves(
            _mm512_add_pd(_mm512_mul_pd(rangePhase, lowHalf(directions)), lowHalf(positions)),
            _mm512_add_pd(_mm512_mul_pd(rangePhase, highHalf(directions)), highHalf(positions)));
        const __mmask16 atMax =
            _mm512_cmp_ps_mask(shifted, _mm512_set1_ps(settings.sweepMax), _CMP_GE_OQ);
        const __mmask16 atMin = static_cast<__mmask16>(
            ~atMax & _mm512_cmp_ps_mask(shifted, _mm512_set1_ps(settings.sweepMin), _CMP_NGT_UQ));
        __m512 line1 =
            _mm512_mask_sub_ps(shifted, atMax, _mm512_set1_ps(settings.twiceMax), shifted);
        line1 = _mm512_mask_sub_ps(line1, atMin, _mm512_set1_ps(settings.twiceMin), shifted);
        if (!readSixteen<kNoFeedback>(line1, writeIndex, reads1)) return false;
    }

    // Inputs first: the host's channels may share memory with the outputs.
    const __m512 in0 = _mm512_loadu_ps(settings.inputs[0] + i);
    const __m512 in1 = _mm512_loadu_ps(settings.inputs[1] + i);
    // Both lines are read before either is written.
    __m512 a0, b0, a1, b1;
    loadEntries(settings.line[0], reads0, a0, b0);
    loadEntries(settings.line[1], reads1, a1, b1);
    bool guessed = false;
    __m512 guess0, guess1;
    if (kNoFeedback) {
        // Reads of entries that earlier lanes of the step write (near the
        // write position) take the values those lanes store, guessed before
        // they are known: without feedback a line stores input + (±0), which
        // is the input (silenced when not finite) except for an input of −0
        // meeting a product of +0. The guess is checked below against what
        // the lanes store; when every lane stores its guessed value, each
        // read took what the serial loop reads (by induction over the lanes:
        // what lane l reads depends only on lanes 0 to l − 1), and otherwise
        // the step is refused before it has stored anything.
        guess0 = finiteOrSilence(in0);
        guess1 = finiteOrSilence(in1);
        const bool took0 = takeFromStep(reads0, p, guess0, a0, b0);
        const bool took1 = takeFromStep(reads1, p, guess1, a1, b1);
        guessed = took0 || took1;
    }
    const __m512 d0 = interpolate(reads0, a0, b0);
    const __m512 d1 = interpolate(reads1, a1, b1);
    const __m512 v0 = lineValue<kNoFeedback>(settings, d0, in0);
    const __m512 v1 = lineValue<kNoFeedback>(settings, d1, in1);
    if (kNoFeedback && guessed &&
        (_mm512_cmpneq_epi32_mask(_mm512_castps_si512(v0), _mm512_castps_si512(guess0)) |
         _mm512_cmpneq_epi32_mask(_mm512_castps_si512(v1), _mm512_castps_si512(guess1))) != 0) {
        return false;
    }
    _mm512_storeu_ps(settings.line[0] + p, v0);
    _mm512_storeu_ps(settings.line[1] + p, v1);

    __m512 mix0, mix1;
    if (settings.swapped) {
        mixBoth<kNoFeedback>(d0, d1, v1, v0, mix0, mix1);
    } else {
        mixBoth<kNoFeedback>(d0, d1, v0, v1, mix0, mix1);
    }
    if (settings.accumulate) {
        // The sum of two floats rounded through double is their float sum.
        mix0 = _mm512_add_ps(_mm512_loadu_ps(settings.outputs[0] + i), mix0);
        mix1 = _mm512_add_ps(_mm512_loadu_ps(settings.outputs[1] + i), mix1);
    }
    _mm512_storeu_ps(settings.outputs[0] + i, mix0);
    _mm512_storeu_ps(settings.outputs[1] + i, mix1);
    return true;
}

// Runs frames [offset, offset + count) of the block through the AVX2
// variant: the samples before the first full step and after the last.
LinePositions runAvx2Part(const BlockSettings& settings, LinePositions start, std::int32_t offset,
                          std::int32_t count) {
    float* inputs[2] = {settings.inputs[0] + offset, settings.inputs[1] + offset};
    float* outputs[2] = {settings.outputs[0] + offset, settings.outputs[1] + offset};
    BlockSettings part = settings;
    part.inputs = inputs;
    part.outputs = outputs;
    return runAvx2(part, start, count);
}

// Where the cursor leaves the lines.
LinePositions positionsAt(const BlockSettings& settings, const Cursor& cursor) {
    return {cursor.writePos, cursor.position,
            placeLine1(settings, cursor.position, cursor.direction), cursor.direction};
}

// Runs `count` ≥ kStep samples: steps of sixteen, the samples up to the end
// of the line where a step would cross it and the last few of the block
// through the AVX2 variant.
template <bool kNoFeedback>
__attribute__((noinline)) LinePositions runSteps(const BlockSettings& settings, LinePositions start,
                                                 std::int32_t count) {
    const bool phaseZero = settings.rangePhase == 0.0;
    Cursor cursor(settings, start);
    std::int32_t i = 0;
    // 16-byte aligned for the AVX2 steps. (GCC for 64-bit Windows cannot
    // align the stack beyond 16 bytes, so the 512-bit moves here are the
    // unaligned kind.)
    alignas(16) float pos0[kStep];
    alignas(16) float dir[kStep];
    while (count - i >= kStep) {
        if (cursor.writePos > kLineLength - kStep) {
            // A step writes sixteen neighbouring entries: up to the end of
            // the line (fewer than sixteen samples) through the AVX2 variant.
            const std::int32_t toEnd = kLineLength - cursor.writePos;
            cursor =
                Cursor(settings, runAvx2Part(settings, positionsAt(settings, cursor), i, toEnd));
            i += toEnd;
            continue;
        }
        const std::int32_t p = cursor.writePos;
        __m512 positions, directions;
        bool inside;
        if (sweepAtOnce(settings, cursor, positions)) {
            directions = _mm512_set1_ps(cursor.direction);
            inside = true;
        } else {
            advanceSweep(settings, cursor, pos0, dir, kStep);
            positions = _mm512_loadu_ps(pos0);
            directions = _mm512_loadu_ps(dir);
            inside = (_mm512_cmp_ps_mask(positions, _mm512_set1_ps(settings.sweepMax), _CMP_LT_OQ) &
                      _mm512_cmp_ps_mask(positions, _mm512_set1_ps(settings.sweepMin),
                                         _CMP_GT_OQ)) == 0xffff;
        }
        // At phase 0 the shift is ±0 and line 1 sits where line 0 does (up to
        // the sign of a zero, which no later step can see) while line 0 lies
        // strictly between the turning points.
        const bool done =
            phaseZero && inside
                ? runSixteen<true, kNoFeedback>(settings, p, i, positions, directions)
                : runSixteen<false, kNoFeedback>(settings, p, i, positions, directions);
        if (!done) {
            _mm512_storeu_ps(pos0, positions);
            _mm512_storeu_ps(dir, directions);
            // Next to the write position, the recurrence pass; elsewhere the
            // AVX2 steps.
            if (!vector_loop::runNearWrite<Avx2, vector_loop::FusedMultiplyAdd>(settings, p, i,
                                                                                pos0, dir, kStep)) {
                for (std::int32_t k = 0; k < kStep; k += 4) {
                    vector_loop::runFourOrSingly<Avx2>(settings, p + k, i + k, pos0 + k, dir + k,
                                                       phaseZero);
                }
            }
        }
        cursor.writePos = (p + kStep) & kLineMask;
        i += kStep;
    }
    const LinePositions reached = positionsAt(settings, cursor);
    return i < count ? runAvx2Part(settings, reached, i, count - i) : reached;
}

}  // namespace

LinePositions runAvx512(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    // The steps reflect line 1 in floats, which needs 2 × Max and 2 × Min as
    // finite floats; only settings far outside [0, 1] lack them, and the AVX2
    // variant hands those to the portable loop.
    if (count < kStep || !std::isfinite(settings.twiceMax) || !std::isfinite(settings.twiceMin)) {
        return runAvx2(settings, start, count);
    }
    if (settings.feedback == 0.0) return runSteps<true>(settings, start, count);
    // With feedback, a sweep that never reaches 17 samples behind the write
    // position makes every step read what earlier lanes write, which the
    // steps refuse: the AVX2 steps take such blocks without trying, with the
    // recurrence pass next to the write position, its exact products fused.
    if (settings.sweepMax * static_cast<float>(kSweepUnit) <= kStep + 1) {
        return vector_loop::runBlock<Avx2,
                                     vector_loop::FourSteps<true, vector_loop::FusedMultiplyAdd>>(
            settings, start, count);
    }
    return runSteps<false>(settings, start, count);
}

}  // namespace flanger

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#else  // no AVX-512 code in this build, and detection never picks it: the portable loop stands in

namespace flanger {
LinePositions runAvx512(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return runScalar(settings, start, count);
}
}  // namespace flanger

#endif
