// The vector form of the sample loop: four samples per step, both lines,
// with the arithmetic of runSample (sample_loop.h) done lane by lane in the
// same order and precision, so every lane gives runSample's bits. Which
// instructions carry it is a template parameter `V`, a struct of static
// functions on four doubles (`V::D`), four floats (__m128) and four 32-bit
// integers (__m128i):
//   D set1(double), add(D, D), sub(D, D), mul(D, D)
//   D widen(__m128)          float → double, exact
//   __m128 narrow(D)         double → float, rounded to nearest
//   D fromInt(__m128i)       exact
//   __m128i toInt(D)         truncating; only for integral values within ±2^24
//   D floor(D)               exact rounding down, for values within ±2^24
//   __m128d floorTwo(__m128d)   the same on two doubles
//   bool allWithin(D, double limit)      every |lane| ≤ limit (false for NaN)
//   __m128 gather(const float* line, __m128i index)
//
// This header is included (through sample_loop_stretches.h) by one source
// file per instruction set, after its standard and intrinsics headers and
// inside the region compiled for that instruction set; it includes nothing
// itself.
#pragma once

namespace flanger {
namespace vector_loop {

// Where one line is read on four samples: the lower entries k0 and the
// fractions, as readLine computes them.
template <class V>
struct FourReads {
    __m128i k0;
    typename V::D fraction;  // widened from the stored float
};

// Answers false when a lane's read position x is beyond the exact range or
// when lane l would read a line entry that lanes 0 to l − 1 write (at
// distances 1 to l behind its own write index); otherwise fills `reads`.
template <class V>
inline bool readFour(typename V::D x, __m128i writeIndex, FourReads<V>& reads) {
    if (!V::allWithin(x, kExactReadLimit)) return false;
    const typename V::D below = V::floor(x);
    reads.k0 = V::toInt(below);
    // With e = (write index − k0) mod 1024 the distance of k0, and e − 1 that
    // of k0 + 1, lane l reads an entry written earlier in the step exactly
    // when l > 0 and e − 1 mod 1024 is at most l: hence the per-lane limits
    // 0, 2, 3, 4. (Distance 0 is the entry about to be written, which still
    // holds its old value, as in runSample.)
    const __m128i e =
        _mm_and_si128(_mm_sub_epi32(_mm_sub_epi32(writeIndex, reads.k0), _mm_set1_epi32(1)),
                      _mm_set1_epi32(kLineMask));
    if (_mm_movemask_epi8(_mm_cmplt_epi32(e, _mm_setr_epi32(0, 2, 3, 4))) != 0) return false;
    // The fraction x − k0 as readLine takes it, float(double(xf) − k0), equals
    // the float difference xf − k0: both are floats (|k0| ≤ 2^24), and the
    // double rounding of their difference is innocuous (sample_loop.h).
    reads.fraction = V::widen(_mm_sub_ps(V::narrow(x), _mm_cvtepi32_ps(reads.k0)));
    return true;
}

// readFour in 32-bit floats, for positions whose delay D = 512 × position
// lies in (l + 1, kLineLength] on every lane l; answers false otherwise (and
// for a position that is not a number).
//
// Exact, as readSixteen (sample_loop_avx512.cpp) proves: in that range the
// float product 512 × position and the double difference x = (p + l) − D of
// runSample are exact, so the float difference rounds x once, floor(x) is
// p + l − ceil(D), and the fraction is the float difference xf − k0. D > 1
// is positive, so truncation gives floor(D) and ceil(D) is one more where
// floor(D) < D (the conversions are exact: integers of at most 1024). The
// range also keeps lane l's reads at or below p − 1, off what lanes 0 to
// l − 1 write (readFour's own condition).
template <class V>
inline bool readFourFloat(__m128 position, __m128i writeIndex, FourReads<V>& reads) {
    const __m128 delay = _mm_mul_ps(position, _mm_set1_ps(static_cast<float>(kSweepUnit)));
    const __m128 within = _mm_and_ps(_mm_cmpgt_ps(delay, _mm_setr_ps(1, 2, 3, 4)),
                                     _mm_cmple_ps(delay, _mm_set1_ps(kLineLength)));
    if (_mm_movemask_ps(within) != 15) return false;
    const __m128i truncated = _mm_cvttps_epi32(delay);
    // The comparison's all-ones lanes are −1: subtracting them adds one.
    const __m128i delayUp =
        _mm_sub_epi32(truncated, _mm_castps_si128(_mm_cmplt_ps(_mm_cvtepi32_ps(truncated), delay)));
    reads.k0 = _mm_sub_epi32(writeIndex, delayUp);
    const __m128 x = _mm_sub_ps(_mm_cvtepi32_ps(writeIndex), delay);
    reads.fraction = V::widen(_mm_sub_ps(x, _mm_cvtepi32_ps(reads.k0)));
    return true;
}

// The value read from `line`: (1 − fraction) × a + fraction × b, stored.
template <class V>
inline __m128 interpolate(const float* line, const FourReads<V>& reads) {
    const __m128i mask = _mm_set1_epi32(kLineMask);
    const __m128i lower = _mm_and_si128(reads.k0, mask);
    __m128 a, b;
    // While the sweep moves by less than a sample per sample, the four lanes
    // mostly read four neighbouring entries; two plain loads then do.
    const std::int32_t first = _mm_cvtsi128_si32(lower);
    const __m128i neighbours = _mm_add_epi32(_mm_set1_epi32(first), _mm_setr_epi32(0, 1, 2, 3));
    if (first <= kLineLength - 5 &&
        _mm_movemask_epi8(_mm_cmpeq_epi32(lower, neighbours)) == 0xffff) {
        a = _mm_loadu_ps(line + first);
        b = _mm_loadu_ps(line + first + 1);
    } else {
        a = V::gather(line, lower);
        b = V::gather(line, _mm_and_si128(_mm_add_epi32(reads.k0, _mm_set1_epi32(1)), mask));
    }
    const typename V::D fraction = reads.fraction;
    return V::narrow(
        V::add(V::mul(V::sub(V::set1(1.0), fraction), V::widen(a)), V::mul(fraction, V::widen(b))));
}

// One sample, frame i of the channel arrays `inputs` and `outputs`, written
// at index p: runSample's arithmetic with line 0 in lane 0 and line 1 in
// lane 1 of each vector; with `accumulate` it adds into the outputs. Answers
// false, having changed nothing, when a read position lies beyond the exact
// range.
// With kFloat and feedback ±0, the line values and the mix are computed in
// float, as runFour does (the proofs are beside the code): float arithmetic
// in place of conversions to double and back shortens the chain of
// dependent instructions from the line entries to the output.
template <class V, bool kFloat = false>
inline bool pairAt(const BlockSettings& settings, std::int32_t p, float pos0, float pos1,
                   float* const* inputs, float* const* outputs, std::int32_t i, bool accumulate) {
    const __m128d x = _mm_sub_pd(
        _mm_set1_pd(p),
        _mm_mul_pd(_mm_set1_pd(kSweepUnit), _mm_cvtps_pd(_mm_setr_ps(pos0, pos1, 0, 0))));
    const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), x);
    if (_mm_movemask_pd(_mm_cmple_pd(magnitude, _mm_set1_pd(kExactReadLimit))) != 3) return false;
    const __m128i k0 = _mm_cvttpd_epi32(V::floorTwo(x));  // exact: integral, within ±2^24
    // The fraction in float, as in readFour.
    const __m128d fraction = _mm_cvtps_pd(_mm_sub_ps(_mm_cvtpd_ps(x), _mm_cvtepi32_ps(k0)));
    alignas(16) std::int32_t k[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), k0);
    float* const line0 = settings.line[0];
    float* const line1 = settings.line[1];
    const __m128d a =
        _mm_cvtps_pd(_mm_setr_ps(line0[k[0] & kLineMask], line1[k[1] & kLineMask], 0, 0));
    const __m128d b = _mm_cvtps_pd(
        _mm_setr_ps(line0[(k[0] + 1) & kLineMask], line1[(k[1] + 1) & kLineMask], 0, 0));
    const __m128 d = _mm_cvtpd_ps(
        _mm_add_pd(_mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), fraction), a), _mm_mul_pd(fraction, b)));
    // Both inputs before any output: the channels may share memory.
    const __m128 input = _mm_setr_ps(inputs[0][i], inputs[1][i], 0, 0);
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    const __m128 signBit = _mm_set1_ps(-0.0f);
    // (feedback × d + input) × normaliser, stored; not finite becomes 0.0.
    const bool floatValues = kFloat && settings.feedback == 0.0;
    __m128 v;
    if (floatValues) {
        // Feedback ±0: the normaliser is float(1 / (1 ± 0)) = 1, and d is
        // finite (an interpolation of finite entries), so feedback × d is a
        // zero, the same in float as in double, and adding it to the input
        // is exact in either: the value is the float sum. That sum is finite
        // exactly when the input is, so the guard tests the input, off the
        // chain from the line entries to the output.
        v = _mm_and_ps(
            _mm_add_ps(_mm_mul_ps(_mm_set1_ps(static_cast<float>(settings.feedback)), d), input),
            _mm_cmplt_ps(_mm_andnot_ps(signBit, input), infinity));
    } else {
        v = _mm_cvtpd_ps(
            _mm_mul_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(settings.feedback), _mm_cvtps_pd(d)),
                                  _mm_cvtps_pd(input)),
                       _mm_set1_pd(settings.normaliser)));
        v = _mm_and_ps(v, _mm_cmplt_ps(_mm_andnot_ps(signBit, v), infinity));
    }
    _mm_store_ss(line0 + p, v);
    _mm_store_ss(line1 + p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
    // (d + newest) × 0.5, stored. With floatValues, the float product
    // 0.5 × (d + newest) wherever the float sum is finite (proved at mixBoth
    // in sample_loop_avx512.cpp; d and the newest entries are finite, so a
    // sum that is not finite overflowed). Only without feedback, as in
    // runFour: with it, the echoes decay through the subnormal floats, slow
    // in float arithmetic on many CPUs.
    const __m128 newest = settings.swapped ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 1)) : v;
    const __m128 sum = _mm_add_ps(d, newest);
    __m128 mix;
    if (floatValues &&
        __builtin_expect(
            (_mm_movemask_ps(_mm_cmpeq_ps(_mm_andnot_ps(signBit, sum), infinity)) & 3) == 0, 1)) {
        mix = _mm_mul_ps(sum, _mm_set1_ps(0.5f));
    } else {
        mix = _mm_cvtpd_ps(
            _mm_mul_pd(_mm_add_pd(_mm_cvtps_pd(d), _mm_cvtps_pd(newest)), _mm_set1_pd(0.5)));
    }
    float* const out0 = outputs[0] + i;
    float* const out1 = outputs[1] + i;
    if (accumulate) mix = _mm_add_ps(_mm_setr_ps(*out0, *out1, 0, 0), mix);
    _mm_store_ss(out0, mix);
    _mm_store_ss(out1, _mm_shuffle_ps(mix, mix, _MM_SHUFFLE(1, 1, 1, 1)));
    return true;
}

// One frame, frame 0 of the host's channel arrays as given, advancing the
// positions in place: no per-block set-up and nothing stored into the
// settings, so that a host calling with single frames pays for little beyond
// the sample itself. Out of line, so that its callers' set-up stays out of
// it. kAccumulate as for process.
template <class V, bool kAccumulate>
__attribute__((noinline)) void runOneFrame(LoopState& state, float* const* inputs,
                                           float* const* outputs) {
    const BlockSettings& settings = state.settings;
    Cursor cursor(settings, state.positions);
    const float line0 = stepSweep(settings, cursor);
    const float line1 = placeLine1(settings, line0, cursor.direction);
    if (__builtin_expect(!pairAt<V, true>(settings, cursor.writePos, line0, line1, inputs, outputs,
                                          0, kAccumulate),
                         0)) {
        // A read position beyond the exact range (parameters far outside
        // [0, 1]): nothing is changed yet, and the portable loop runs the frame.
        runFewFramesScalar<kAccumulate>(state, inputs, outputs, 1);
        return;
    }
    state.positions = {(cursor.writePos + 1) & kLineMask, cursor.position, line1, cursor.direction};
}

// runOneFrame on each of `count` frames. Out of line, like runOneFrame.
template <class V, bool kAccumulate>
__attribute__((noinline)) void runFramesSingly(LoopState& state, float* const* inputs,
                                               float* const* outputs, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        float* const in[2] = {inputs[0] + i, inputs[1] + i};
        float* const out[2] = {outputs[0] + i, outputs[1] + i};
        runOneFrame<V, kAccumulate>(state, in, out);
    }
}

// Blocks of one to three frames (runFewFramesSse2 and its kin).
template <class V, bool kAccumulate>
inline void runFewFramesAt(LoopState& state, float* const* inputs, float* const* outputs,
                           std::int32_t count) {
    if (count == 1) {
        runOneFrame<V, kAccumulate>(state, inputs, outputs);
    } else {
        runFramesSingly<V, kAccumulate>(state, inputs, outputs, count);
    }
}

// One sample, frame i, written at index p: pairAt on the block's channels.
// Positions beyond the exact range go to runSample itself.
template <class V>
inline void runPair(const BlockSettings& settings, std::int32_t p, std::int32_t i, float pos0,
                    float pos1) {
    if (!pairAt<V>(settings, p, pos0, pos1, settings.inputs, settings.outputs, i,
                   settings.accumulate)) {
        runSample(settings, p, i, pos0, pos1);
    }
}

// Line 1's positions on four samples where line 0 is at `line0Wide` and
// moves in the directions `dir`, as placeLine1 gives them: range × phase ×
// dir + pos0, stored, then reflected at the bound it reached. The reflection
// 2 × bound − shifted, in double and stored, is the float difference of the
// float 2 × bound (exact: the callers have checked that it is finite) and
// shifted: double rounding is innocuous (sample_loop.h).
template <class V>
inline __m128 placeLine1Four(const BlockSettings& settings, typename V::D line0Wide, __m128 dir) {
    const __m128 shifted =
        V::narrow(V::add(V::mul(V::set1(settings.rangePhase), V::widen(dir)), line0Wide));
    const __m128 atMax = _mm_cmpge_ps(shifted, _mm_set1_ps(settings.sweepMax));  // false for NaN
    const __m128 atMin = _mm_andnot_ps(
        atMax, _mm_cmpngt_ps(shifted, _mm_set1_ps(settings.sweepMin)));  // true for NaN
    const __m128 fromMax = _mm_sub_ps(_mm_set1_ps(settings.twiceMax), shifted);
    const __m128 fromMin = _mm_sub_ps(_mm_set1_ps(settings.twiceMin), shifted);
    return _mm_or_ps(_mm_or_ps(_mm_and_ps(atMax, fromMax), _mm_and_ps(atMin, fromMin)),
                     _mm_andnot_ps(_mm_or_ps(atMax, atMin), shifted));
}

// The mixes of four frames from frame i into the outputs: added to what
// they hold (process) or in their place (processReplacing).
inline void storeOutputs(const BlockSettings& settings, std::int32_t i, __m128 mix0, __m128 mix1) {
    if (settings.accumulate) {
        // The sum of two floats rounded through double is their float sum.
        mix0 = _mm_add_ps(_mm_loadu_ps(settings.outputs[0] + i), mix0);
        mix1 = _mm_add_ps(_mm_loadu_ps(settings.outputs[1] + i), mix1);
    }
    _mm_storeu_ps(settings.outputs[0] + i, mix0);
    _mm_storeu_ps(settings.outputs[1] + i, mix1);
}

// Four samples starting at frame i, with line 0's sweep at pos0[0 to 3] moving
// in the directions dir[0 to 3], written at indices p to p + 3
// (contiguous: the caller never lets a step cross the end of the line). With
// kLine1Follows, the caller has made sure that line 1 sits where line 0 does on
// all four samples. Answers false, having changed nothing, when readFour
// refuses a position; the caller then runs the samples one by one. With
// kFloat, the steps take the float shortcuts proved beside them.
template <class V, bool kLine1Follows, bool kFloat>
inline bool runFour(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                    const float* pos0, const float* dir) {
    using D = typename V::D;
    const __m128 line0 = _mm_loadu_ps(pos0);
    const D line0Wide = V::widen(line0);
    const __m128i writeIndex = _mm_add_epi32(_mm_set1_epi32(p), _mm_setr_epi32(0, 1, 2, 3));
    const D writeWide = V::fromInt(writeIndex);
    const D unit = V::set1(kSweepUnit);

    // x = p − 512 × position, as in runSample.
    FourReads<V> reads0, reads1;
    const bool line0InFloat = kFloat && readFourFloat<V>(line0, writeIndex, reads0);
    if (line0InFloat && kLine1Follows) {
        reads1 = reads0;
    } else if (line0InFloat &&
               readFourFloat<V>(placeLine1Four<V>(settings, line0Wide, _mm_loadu_ps(dir)),
                                writeIndex, reads1)) {
        // Line 1 at a position of its own, read in float too.
    } else if (!readFour<V>(V::sub(writeWide, V::mul(unit, line0Wide)), writeIndex, reads0)) {
        return false;
    } else if (kLine1Follows) {
        reads1 = reads0;
    } else {
        const __m128 line1 = placeLine1Four<V>(settings, line0Wide, _mm_loadu_ps(dir));
        if (!readFour<V>(V::sub(writeWide, V::mul(unit, V::widen(line1))), writeIndex, reads1)) {
            return false;
        }
    }

    // Inputs first: the host's channels may share memory with the outputs.
    const __m128 in0 = _mm_loadu_ps(settings.inputs[0] + i);
    const __m128 in1 = _mm_loadu_ps(settings.inputs[1] + i);
    // Both lines are read before either is written.
    const __m128 d0 = interpolate<V>(settings.line[0], reads0);
    const __m128 d1 = interpolate<V>(settings.line[1], reads1);

    // (feedback × d + input) × normaliser, stored; not finite becomes 0.0:
    // |v| < ∞ is false for infinities and NaNs, and the mask then clears v.
    const D feedback = V::set1(settings.feedback);
    const D normaliser = V::set1(settings.normaliser);
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const D d0Wide = V::widen(d0);
    const D d1Wide = V::widen(d1);
    __m128 v0, v1;
    if (kFloat && settings.feedback == 0.0) {
        // Feedback ±0: the normaliser is float(1 / (1 ± 0)) = 1, and d is
        // finite (an interpolation of finite entries), so feedback × d is a
        // zero, the same in float as in double, and adding it to the input is
        // exact in either: the value is the float sum.
        const __m128 feedbackZero = _mm_set1_ps(static_cast<float>(settings.feedback));
        v0 = _mm_add_ps(_mm_mul_ps(feedbackZero, d0), in0);
        v1 = _mm_add_ps(_mm_mul_ps(feedbackZero, d1), in1);
    } else {
        v0 = V::narrow(V::mul(V::add(V::mul(feedback, d0Wide), V::widen(in0)), normaliser));
        v1 = V::narrow(V::mul(V::add(V::mul(feedback, d1Wide), V::widen(in1)), normaliser));
    }
    v0 = _mm_and_ps(v0, _mm_cmplt_ps(_mm_andnot_ps(signBit, v0), infinity));
    v1 = _mm_and_ps(v1, _mm_cmplt_ps(_mm_andnot_ps(signBit, v1), infinity));
    _mm_storeu_ps(settings.line[0] + p, v0);
    _mm_storeu_ps(settings.line[1] + p, v1);

    // (d + newest) × 0.5, stored.
    const __m128 newest0 = settings.swapped ? v1 : v0;
    const __m128 newest1 = settings.swapped ? v0 : v1;
    __m128 mix0, mix1;
    // With kFloat, the float product 0.5 × (d + newest) wherever the float
    // sum is finite (proved at mixBoth in sample_loop_avx512.cpp; d and the
    // newest entries are finite, so a sum that is not finite overflowed).
    // Only without feedback: with it, the lines' echoes decay through the
    // subnormal floats, which float arithmetic handles slowly on many CPUs
    // (a microcode assist per instruction) and double arithmetic not at all
    // (they are normal doubles).
    const __m128 sum0 = _mm_add_ps(d0, newest0);
    const __m128 sum1 = _mm_add_ps(d1, newest1);
    if (kFloat && settings.feedback == 0.0 &&
        _mm_movemask_ps(_mm_or_ps(_mm_cmpeq_ps(_mm_andnot_ps(signBit, sum0), infinity),
                                  _mm_cmpeq_ps(_mm_andnot_ps(signBit, sum1), infinity))) == 0) {
        mix0 = _mm_mul_ps(sum0, _mm_set1_ps(0.5f));
        mix1 = _mm_mul_ps(sum1, _mm_set1_ps(0.5f));
    } else {
        const D half = V::set1(0.5);
        mix0 = V::narrow(V::mul(V::add(d0Wide, V::widen(newest0)), half));
        mix1 = V::narrow(V::mul(V::add(d1Wide, V::widen(newest1)), half));
    }
    storeOutputs(settings, i, mix0, mix1);
    return true;
}

// Four samples as runFour takes them (pos0 and dir 16-byte aligned), or one
// by one where it refuses.
template <class V, bool kFloat = false>
__attribute__((always_inline)) inline void runFourOrSingly(const BlockSettings& settings,
                                                           std::int32_t p, std::int32_t i,
                                                           const float* pos0, const float* dir,
                                                           bool phaseZero) {
    // At phase 0 the shift is ±0 and line 1 sits where line 0 does (up to the
    // sign of a zero, which no later step can see) while line 0 lies strictly
    // between the turning points.
    const __m128 line0 = _mm_load_ps(pos0);
    const bool inside =
        _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(line0, _mm_set1_ps(settings.sweepMax)),
                                   _mm_cmpgt_ps(line0, _mm_set1_ps(settings.sweepMin)))) == 15;
    const bool done = phaseZero && inside ? runFour<V, true, kFloat>(settings, p, i, pos0, dir)
                                          : runFour<V, false, kFloat>(settings, p, i, pos0, dir);
    if (!done) {
        for (std::int32_t lane = 0; lane < 4; ++lane) {
            runPair<V>(settings, p + lane, i + lane, pos0[lane],
                       placeLine1(settings, pos0[lane], dir[lane]));
        }
    }
}

// One sample, frame i, at the cursor: the sweep's step, then runPair.
// Answers line 1's position.
template <class V>
__attribute__((always_inline)) inline float runOne(const BlockSettings& settings, Cursor& cursor,
                                                   std::int32_t i) {
    const float line0 = stepSweep(settings, cursor);
    const float line1 = placeLine1(settings, line0, cursor.direction);
    runPair<V>(settings, cursor.writePos, i, line0, line1);
    cursor.writePos = (cursor.writePos + 1) & kLineMask;
    return line1;
}

// Runs `count` > 0 samples one at a time: the few samples of a block that
// no step takes (blocks of one to three frames from the host go to
// runOneFrame instead).
template <class V>
inline LinePositions runSingly(const BlockSettings& settings, LinePositions start,
                               std::int32_t count) {
    Cursor cursor(settings, start);
    float line1 = 0.0f;
    for (std::int32_t i = 0; i < count; ++i) line1 = runOne<V>(settings, cursor, i);
    return {cursor.writePos, cursor.position, line1, cursor.direction};
}

}  // namespace vector_loop
}  // namespace flanger
