// The samples whose reads lie next to the write position, run as the
// recurrence they are. With a read one to three samples behind the write
// position, each sample reads what the one or two before it stored, so no
// step of several samples can run its lanes side by side. The stretch is
// prepared four samples at a time (read positions, fractions, entries
// to read, inputs), then a serial pass runs the samples one after another,
// both lines as the two lanes of a register, and keeps the two values it
// stored last in registers: the sample after takes them from there rather
// than through a store and a load, which shortens the chain from one sample
// to the next by the store-to-load forwarding. Every value is runSample's
// arithmetic (sample_loop.h), in the same order and precision.
//
// Included by sample_loop_stretches.h, inside the region compiled for the
// file's instruction set.
#pragma once

#include "flanger/sample_loop_vector.h"

namespace flanger {
namespace vector_loop {

// a × b + c on two doubles as two roundings, the multiplication's and the
// addition's, as runSample computes it.
struct SeparateMultiplyAdd {
    static __m128d twoLanes(__m128d a, __m128d b, __m128d c) {
        return _mm_add_pd(_mm_mul_pd(a, b), c);
    }
};

// What the serial pass needs of a stretch of samples, prepared ahead of it.
// Each pair holds line 0's value, then line 1's, so that one 64-bit load
// brings both.
struct NearWriteReads {
    alignas(16) float fraction[kSweepStretch][2];
    alignas(16) std::int32_t lower[kSweepStretch][2];  // k0, wrapped to the line
    alignas(16) float input[kSweepStretch][2];
    alignas(16) float delayed[kSweepStretch][2];  // what the serial pass read, for the mix
    // Where each line's two entries come from, line 0's in bits 0-1 and line
    // 1's in bits 2-3: 1 for entries p − 1 and p (the value stored on the
    // sample before and an entry not yet written), 2 for p − 2 and p − 1 (the
    // two values stored last), 3 for p − 3 and p − 2 (an entry in the line
    // and the value stored two samples before), 0 for two entries in the line.
    alignas(16) std::int32_t kind[kSweepStretch];
};

// The pair (lane 0 of lane0From, lane 1 of lane1From).
inline __m128d joinLanes(__m128d lane0From, __m128d lane1From) {
    return _mm_move_sd(lane1From, lane0From);
}

// Both lines' entries at the given indices, widened to double.
inline __m128d loadPair(const float* line0, std::int32_t index0, const float* line1,
                        std::int32_t index1) {
    return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(line0 + index0), _mm_load_ss(line1 + index1)));
}

// The entries a (at k0) and b (at k0 + 1) of both lines for the sample's
// kind: from the line, or from the values stored on the sample before
// (`newest`) and the one before it (`second`). Only the entries that come
// from the line are loaded: a load of an entry stored a sample before would
// wait for that store's value.
template <int kKind>
inline void entriesOfKind(const float* line0, const float* line1, const std::int32_t* lower,
                          __m128d newest, __m128d second, __m128d& a, __m128d& b) {
    constexpr int kLine0 = kKind & 3;
    constexpr int kLine1 = kKind >> 2;
    constexpr bool kLoadA = kLine0 == 0 || kLine0 == 3 || kLine1 == 0 || kLine1 == 3;
    constexpr bool kLoadB = kLine0 <= 1 || kLine1 <= 1;
    __m128d lineA = newest, lineB = newest;
    if constexpr (kLoadA) lineA = loadPair(line0, lower[0], line1, lower[1]);
    if constexpr (kLoadB) {
        lineB = loadPair(line0, (lower[0] + 1) & kLineMask, line1, (lower[1] + 1) & kLineMask);
    }
    auto sourceA = [&](int kindOfLine) {
        return kindOfLine == 1 ? newest : kindOfLine == 2 ? second : lineA;
    };
    auto sourceB = [&](int kindOfLine) {
        return kindOfLine == 2 ? newest : kindOfLine == 3 ? second : lineB;
    };
    if constexpr (kLine0 == kLine1) {
        a = sourceA(kLine0);
        b = sourceB(kLine0);
    } else {
        a = joinLanes(sourceA(kLine0), sourceA(kLine1));
        b = joinLanes(sourceB(kLine0), sourceB(kLine1));
    }
}

// Two floats stored side by side, widened to double.
inline __m128d loadWidePair(const float* pair) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair))));
}

// Prepares `length` samples from frame i, written at p to p + length − 1
// (contiguous), with line 0's sweep at pos0 moving in the directions dir.
// Both arrays hold kSweepStretch entries; the entries from `length` up to
// the next multiple of four are overwritten with copies of the last. Answers
// false when a read position lies beyond the exact range or when no read of
// the stretch comes within three samples of the write position (the steps
// of four or more samples take such stretches faster).
template <class V>
inline bool prepareNearWrite(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                             float* pos0, float* dir, std::int32_t length, NearWriteReads& reads) {
    for (std::int32_t k = length; (k & 3) != 0; ++k) {
        pos0[k] = pos0[length - 1];
        dir[k] = dir[length - 1];
    }
    const typename V::D unit = V::set1(kSweepUnit);
    const __m128i mask = _mm_set1_epi32(kLineMask);
    __m128i anyNear = _mm_setzero_si128();
    for (std::int32_t k = 0; k < length; k += 4) {
        const __m128i writeIndex = _mm_add_epi32(_mm_set1_epi32(p + k), _mm_setr_epi32(0, 1, 2, 3));
        const typename V::D writeWide = V::fromInt(writeIndex);
        const __m128 line0 = _mm_loadu_ps(pos0 + k);
        const typename V::D line0Wide = V::widen(line0);
        const __m128 line1 = placeLine1Four<V>(settings, line0Wide, _mm_loadu_ps(dir + k));
        // x = p − 512 × position, as in runSample; floor and fraction as in
        // readFour.
        const typename V::D x0 = V::sub(writeWide, V::mul(unit, line0Wide));
        const typename V::D x1 = V::sub(writeWide, V::mul(unit, V::widen(line1)));
        if (!V::allWithin(x0, kExactReadLimit) || !V::allWithin(x1, kExactReadLimit)) return false;
        const __m128i k0 = V::toInt(V::floor(x0));
        const __m128i k1 = V::toInt(V::floor(x1));
        const __m128 fraction0 = _mm_sub_ps(V::narrow(x0), _mm_cvtepi32_ps(k0));
        const __m128 fraction1 = _mm_sub_ps(V::narrow(x1), _mm_cvtepi32_ps(k1));
        // The distance e of k0 behind the write index, in [0, kLineLength):
        // kinds 1 to 3 are distances 1 to 3, every other distance is kind 0.
        const __m128i e0 = _mm_and_si128(_mm_sub_epi32(writeIndex, k0), mask);
        const __m128i e1 = _mm_and_si128(_mm_sub_epi32(writeIndex, k1), mask);
        const __m128i four = _mm_set1_epi32(4);
        const __m128i kind0 = _mm_and_si128(e0, _mm_cmplt_epi32(e0, four));
        const __m128i kind1 = _mm_and_si128(e1, _mm_cmplt_epi32(e1, four));
        const __m128i kind = _mm_or_si128(kind0, _mm_slli_epi32(kind1, 2));
        anyNear = _mm_or_si128(anyNear, kind);
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.kind + k), kind);
        _mm_store_ps(reads.fraction[k], _mm_unpacklo_ps(fraction0, fraction1));
        _mm_store_ps(reads.fraction[k + 2], _mm_unpackhi_ps(fraction0, fraction1));
        const __m128i lower0 = _mm_and_si128(k0, mask);
        const __m128i lower1 = _mm_and_si128(k1, mask);
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.lower[k]),
                        _mm_unpacklo_epi32(lower0, lower1));
        _mm_store_si128(reinterpret_cast<__m128i*>(reads.lower[k + 2]),
                        _mm_unpackhi_epi32(lower0, lower1));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(anyNear, _mm_setzero_si128())) == 0xffff) return false;
    // The inputs, four frames at a time within the stretch (never past the
    // host's buffers), then one by one.
    const float* in0 = settings.inputs[0] + i;
    const float* in1 = settings.inputs[1] + i;
    std::int32_t k = 0;
    for (; length - k >= 4; k += 4) {
        const __m128 input0 = _mm_loadu_ps(in0 + k);
        const __m128 input1 = _mm_loadu_ps(in1 + k);
        _mm_store_ps(reads.input[k], _mm_unpacklo_ps(input0, input1));
        _mm_store_ps(reads.input[k + 2], _mm_unpackhi_ps(input0, input1));
    }
    for (; k < length; ++k) {
        reads.input[k][0] = in0[k];
        reads.input[k][1] = in1[k];
    }
    return true;
}

// Runs `length` ≤ kSweepStretch samples from frame i, written at p to
// p + length − 1 (contiguous), as a recurrence; answers false, having
// changed nothing, when prepareNearWrite refuses the stretch. pos0 and dir
// as prepareNearWrite takes them. `MultiplyAdd` computes a × b + c where
// the product a × b is exact in double; it may round once.
//
// The two products it takes are fraction × b and feedback × d: each a
// product of two floats (feedback is the parameter, a float held in
// double), so it has at most 48 significant bits and an exponent far inside
// double's range: it is exact, and rounding the sum once gives what rounding
// the product and then the sum gives. (1 − fraction) × a is not exact and
// stays a multiplication of its own.
// The constants of the serial pass and where it writes.
struct NearWritePass {
    float* line0;
    float* line1;
    std::int32_t p;  // the write index of the stretch's first sample
    __m128d feedback;
    __m128d normaliser;
};

// The samples from k on while their kind is kKind, the first of them at
// least (the kind changes only when a read crosses an entry: every few
// hundred samples at the fastest sweep). `newest` and `second` are the
// values stored on the two samples before k, and after the run the two
// stored last. Answers where the run ended.
template <int kKind, class MultiplyAdd>
inline std::int32_t runNearWriteKind(const NearWritePass& pass, NearWriteReads& reads,
                                     std::int32_t k, std::int32_t length, __m128d& newest,
                                     __m128d& second) {
    const __m128d one = _mm_set1_pd(1.0);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    do {
        const __m128d fraction = loadWidePair(reads.fraction[k]);
        __m128d a, b;
        entriesOfKind<kKind>(pass.line0, pass.line1, reads.lower[k], newest, second, a, b);
        // (1 − fraction) × a + fraction × b, stored (1 − fraction is exact).
        const __m128 delayed = _mm_cvtpd_ps(
            MultiplyAdd::twoLanes(fraction, b, _mm_mul_pd(_mm_sub_pd(one, fraction), a)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(reads.delayed[k]), _mm_castps_si128(delayed));
        // (feedback × d + input) × normaliser, stored.
        __m128 value =
            _mm_cvtpd_ps(_mm_mul_pd(MultiplyAdd::twoLanes(pass.feedback, _mm_cvtps_pd(delayed),
                                                          loadWidePair(reads.input[k])),
                                    pass.normaliser));
        // Not finite becomes silence. The test sits beside the chain from one
        // sample to the next, not on it: the next sample goes on with the
        // value while the rarely taken branch waits for the comparison.
        const __m128 magnitude = _mm_andnot_ps(signBit, value);
        if (__builtin_expect((_mm_movemask_ps(_mm_cmpnlt_ps(magnitude, infinity)) & 3) != 0, 0)) {
            value = _mm_and_ps(value, _mm_cmplt_ps(magnitude, infinity));
        }
        _mm_store_ss(pass.line0 + pass.p + k, value);
        _mm_store_ss(pass.line1 + pass.p + k,
                     _mm_shuffle_ps(value, value, _MM_SHUFFLE(1, 1, 1, 1)));
        second = newest;
        newest = _mm_cvtps_pd(value);
    } while (++k < length && reads.kind[k] == kKind);
    return k;
}

// The outputs of the stretch, after the serial pass: (d + newest entry) ×
// 0.5 in double, stored, as runSample mixes them (Swap exchanges the newest
// entries), four samples at a time and then one by one.
template <class V>
inline void mixNearWrite(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                         const NearWriteReads& reads, std::int32_t length) {
    const float* newest0 = settings.line[settings.swapped ? 1 : 0] + p;
    const float* newest1 = settings.line[settings.swapped ? 0 : 1] + p;
    float* const out0 = settings.outputs[0] + i;
    float* const out1 = settings.outputs[1] + i;
    const typename V::D half = V::set1(0.5);
    std::int32_t k = 0;
    for (; length - k >= 4; k += 4) {
        const __m128 first = _mm_load_ps(reads.delayed[k]);
        const __m128 last = _mm_load_ps(reads.delayed[k + 2]);
        const __m128 d0 = _mm_shuffle_ps(first, last, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 d1 = _mm_shuffle_ps(first, last, _MM_SHUFFLE(3, 1, 3, 1));
        __m128 mix0 =
            V::narrow(V::mul(V::add(V::widen(d0), V::widen(_mm_loadu_ps(newest0 + k))), half));
        __m128 mix1 =
            V::narrow(V::mul(V::add(V::widen(d1), V::widen(_mm_loadu_ps(newest1 + k))), half));
        if (settings.accumulate) {
            // The sum of two floats rounded through double is their float sum.
            mix0 = _mm_add_ps(_mm_loadu_ps(out0 + k), mix0);
            mix1 = _mm_add_ps(_mm_loadu_ps(out1 + k), mix1);
        }
        _mm_storeu_ps(out0 + k, mix0);
        _mm_storeu_ps(out1 + k, mix1);
    }
    for (; k < length; ++k) {
        const float mix0 =
            static_cast<float>((static_cast<double>(reads.delayed[k][0]) + newest0[k]) * 0.5);
        const float mix1 =
            static_cast<float>((static_cast<double>(reads.delayed[k][1]) + newest1[k]) * 0.5);
        out0[k] = settings.accumulate ? out0[k] + mix0 : mix0;
        out1[k] = settings.accumulate ? out1[k] + mix1 : mix1;
    }
}

// Runs `length` ≤ kSweepStretch samples from frame i, written at p to
// p + length − 1 (contiguous), as a recurrence; answers false, having
// changed nothing, when prepareNearWrite refuses the stretch. pos0 and dir
// as prepareNearWrite takes them. `MultiplyAdd` computes a × b + c where
// the product a × b is exact in double; it may round once.
//
// The two products it takes are fraction × b and feedback × d: each a
// product of two floats (feedback is the parameter, a float held in
// double), so it has at most 48 significant bits and an exponent far inside
// double's range: it is exact, and rounding the sum once gives what rounding
// the product and then the sum gives. (1 − fraction) × a is not exact and
// stays a multiplication of its own.
template <class V, class MultiplyAdd>
__attribute__((noinline)) bool runNearWrite(const BlockSettings& settings, std::int32_t p,
                                            std::int32_t i, float* pos0, float* dir,
                                            std::int32_t length) {
    NearWriteReads reads;
    if (!prepareNearWrite<V>(settings, p, i, pos0, dir, length, reads)) return false;
    const NearWritePass pass = {settings.line[0], settings.line[1], p,
                                _mm_set1_pd(settings.feedback), _mm_set1_pd(settings.normaliser)};
    // The values stored on the two samples before the stretch.
    __m128d newest = loadPair(pass.line0, (p - 1) & kLineMask, pass.line1, (p - 1) & kLineMask);
    __m128d second = loadPair(pass.line0, (p - 2) & kLineMask, pass.line1, (p - 2) & kLineMask);
    for (std::int32_t k = 0; k < length;) {
        switch (reads.kind[k]) {
            case 0:
                k = runNearWriteKind<0, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 1:
                k = runNearWriteKind<1, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 2:
                k = runNearWriteKind<2, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 3:
                k = runNearWriteKind<3, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 4:
                k = runNearWriteKind<4, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 5:
                k = runNearWriteKind<5, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 6:
                k = runNearWriteKind<6, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 7:
                k = runNearWriteKind<7, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 8:
                k = runNearWriteKind<8, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 9:
                k = runNearWriteKind<9, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 10:
                k = runNearWriteKind<10, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 11:
                k = runNearWriteKind<11, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 12:
                k = runNearWriteKind<12, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 13:
                k = runNearWriteKind<13, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            case 14:
                k = runNearWriteKind<14, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
            default:
                k = runNearWriteKind<15, MultiplyAdd>(pass, reads, k, length, newest, second);
                break;
        }
    }
    mixNearWrite<V>(settings, p, i, reads, length);
    return true;
}

}  // namespace vector_loop
}  // namespace flanger
