// The samples whose reads lie next to the write position, run as the
// recurrence they are. With a read one to three samples behind the write
// position, each sample reads what the one or two before it stored, so no
// step of several samples can run its lanes side by side. Four samples at a
// time, their read positions, fractions, entries and inputs are prepared
// side by side; then the four run one after another, both lines as the two
// lanes of a register, keeping the two values stored last in registers (the
// sample after takes them from there rather than through a store and a
// load, which shortens the chain from one sample to the next by the
// store-to-load forwarding); then the four outputs are mixed side by side.
// The chain from sample to sample (about forty cycles: four conversions
// between float and double, three multiplications or additions) bounds the
// pass; preparing and mixing are independent of it, and placed between the
// samples the processor runs them while the chain waits. Every value is
// runSample's arithmetic (sample_loop.h), in the same order and precision.
//
// Included by sample_loop_stretches.h, inside the region compiled for the
// file's instruction set.
#pragma once

#include "flanger/sample_loop_vector.h"

namespace flanger {
namespace vector_loop {

// The recurrence pass takes the stretches with a read within this many
// units of sweep (four samples) of the write position.
constexpr float kNearWriteReach = 4.0f / static_cast<float>(kSweepUnit);

// a × b + c on two doubles as two roundings, the multiplication's and the
// addition's, as runSample computes it.
struct SeparateMultiplyAdd {
    static __m128d twoLanes(__m128d a, __m128d b, __m128d c) {
        return _mm_add_pd(_mm_mul_pd(a, b), c);
    }
};

// What the serial pass needs of four samples, prepared ahead of it. Each
// pair holds line 0's value, then line 1's, so that one 64-bit load brings
// both.
struct NearWriteGroup {
    alignas(16) float fraction[4][2];
    alignas(16) std::int32_t lower[4][2];  // k0, wrapped to the line
    alignas(16) float input[4][2];
    // Where each line's two entries come from, line 0's in bits 0-2 and line
    // 1's in bits 3-5: the distance e of k0 behind the write index where it
    // is 1 to 4 (e − 1 for k0 + 1), 0 for two entries at other distances.
    // Entries at distances 1 to 3 are the values of the samples before,
    // kept in registers; those at 4 or more were written before the group
    // and are in the line; 0 is the entry about to be written, still holding
    // its old value.
    alignas(16) std::int32_t kind[4];
    bool sameKind;  // all four of one kind
    // Feedback ±0 and no input ±0: each value stored is the input itself
    // (prepareGroup proves it), so no sample waits for the one before.
    bool valuesAreInputs;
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

// Two floats stored side by side, widened to double.
inline __m128d loadWidePair(const float* pair) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair))));
}

// The values of the last three samples, newest first, both lines in the
// two lanes: what the next sample reads next to the write position.
struct Recent {
    __m128d newest, second, third;
};

// The entries a (at k0) and b (at k0 + 1) of both lines for the sample's
// kind: from the line, or from the values of the samples before. Only the
// entries that come from the line are loaded (a load of an entry stored a
// sample before would wait for that store), and entries the group writes
// are never read from the line: it stores them after its four samples.
template <int kKind>
__attribute__((always_inline)) inline void entriesOfKind(const float* line0, const float* line1,
                                                         const std::int32_t* lower,
                                                         const Recent& recent, __m128d& a,
                                                         __m128d& b) {
    constexpr int kLine0 = kKind & 7;
    constexpr int kLine1 = kKind >> 3;
    constexpr bool kLoadA = kLine0 == 0 || kLine0 == 4 || kLine1 == 0 || kLine1 == 4;
    constexpr bool kLoadB = kLine0 <= 1 || kLine1 <= 1;
    __m128d lineA = recent.newest, lineB = recent.newest;
    if constexpr (kLoadA) lineA = loadPair(line0, lower[0], line1, lower[1]);
    if constexpr (kLoadB) {
        lineB = loadPair(line0, (lower[0] + 1) & kLineMask, line1, (lower[1] + 1) & kLineMask);
    }
    auto sourceA = [&](int kindOfLine) {
        return kindOfLine == 1   ? recent.newest
               : kindOfLine == 2 ? recent.second
               : kindOfLine == 3 ? recent.third
                                 : lineA;
    };
    auto sourceB = [&](int kindOfLine) {
        return kindOfLine == 2   ? recent.newest
               : kindOfLine == 3 ? recent.second
               : kindOfLine == 4 ? recent.third
                                 : lineB;
    };
    if constexpr (kLine0 == kLine1) {
        a = sourceA(kLine0);
        b = sourceB(kLine0);
    } else {
        a = joinLanes(sourceA(kLine0), sourceA(kLine1));
        b = joinLanes(sourceB(kLine0), sourceB(kLine1));
    }
}

// Prepares the four samples from frame i, written at p to p + 3, with line
// 0's sweep at pos0[0 to 3] moving in the directions dir[0 to 3]. Answers
// false when a read position lies beyond the exact range.
template <class V>
inline bool prepareGroup(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                         const float* pos0, const float* dir, NearWriteGroup& group) {
    const __m128i mask = _mm_set1_epi32(kLineMask);
    const __m128i writeIndex = _mm_add_epi32(_mm_set1_epi32(p), _mm_setr_epi32(0, 1, 2, 3));
    const typename V::D writeWide = V::fromInt(writeIndex);
    const typename V::D unit = V::set1(kSweepUnit);
    const __m128 line0 = _mm_loadu_ps(pos0);
    const typename V::D line0Wide = V::widen(line0);
    const __m128 line1 = placeLine1Four<V>(settings, line0Wide, _mm_loadu_ps(dir));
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
    // kinds 1 to 4 are distances 1 to 4, every other distance is kind 0.
    const __m128i e0 = _mm_and_si128(_mm_sub_epi32(writeIndex, k0), mask);
    const __m128i e1 = _mm_and_si128(_mm_sub_epi32(writeIndex, k1), mask);
    const __m128i five = _mm_set1_epi32(5);
    const __m128i kind0 = _mm_and_si128(e0, _mm_cmplt_epi32(e0, five));
    const __m128i kind1 = _mm_and_si128(e1, _mm_cmplt_epi32(e1, five));
    const __m128i kind = _mm_or_si128(kind0, _mm_slli_epi32(kind1, 3));
    _mm_store_si128(reinterpret_cast<__m128i*>(group.kind), kind);
    group.sameKind = _mm_movemask_epi8(_mm_cmpeq_epi32(kind, _mm_shuffle_epi32(kind, 0))) == 0xffff;
    _mm_store_ps(group.fraction[0], _mm_unpacklo_ps(fraction0, fraction1));
    _mm_store_ps(group.fraction[2], _mm_unpackhi_ps(fraction0, fraction1));
    const __m128i lower0 = _mm_and_si128(k0, mask);
    const __m128i lower1 = _mm_and_si128(k1, mask);
    _mm_store_si128(reinterpret_cast<__m128i*>(group.lower[0]), _mm_unpacklo_epi32(lower0, lower1));
    _mm_store_si128(reinterpret_cast<__m128i*>(group.lower[2]), _mm_unpackhi_epi32(lower0, lower1));
    const __m128 input0 = _mm_loadu_ps(settings.inputs[0] + i);
    const __m128 input1 = _mm_loadu_ps(settings.inputs[1] + i);
    _mm_store_ps(group.input[0], _mm_unpacklo_ps(input0, input1));
    _mm_store_ps(group.input[2], _mm_unpackhi_ps(input0, input1));
    // With feedback ±0 the normaliser is float(1 / (1 ± 0)) = 1, and d is
    // finite (an interpolation of finite entries), so feedback × d is a
    // zero; adding a zero to an input that is not one gives the input
    // exactly, and so does the multiplication by 1 and the rounding to float.
    // (An input that is not finite gives a value that is not, which the
    // group's check then finds, as it would the computed one.)
    const __m128 zero = _mm_setzero_ps();
    group.valuesAreInputs =
        settings.feedback == 0.0 &&
        _mm_movemask_ps(_mm_and_ps(_mm_cmpneq_ps(input0, zero), _mm_cmpneq_ps(input1, zero))) == 15;
    return true;
}

// The constants of the serial pass.
struct NearWritePass {
    const float* line0;
    const float* line1;
    __m128d feedback;
    __m128d normaliser;
};

// What the group's samples computed, each pair in the low half: what each
// read (for the mix) and the value it stores in the lines.
struct GroupValues {
    __m128 delayed[4];
    __m128 value[4];
};

// Sample j of the group, of kind kKind, after the samples in `recent`,
// which then holds it.
template <int kKind, class MultiplyAdd, bool kValuesAreInputs = false>
__attribute__((always_inline)) inline void runChained(const NearWritePass& pass,
                                                      const NearWriteGroup& group, std::int32_t j,
                                                      Recent& recent, GroupValues& values) {
    const __m128d fraction = loadWidePair(group.fraction[j]);
    __m128d a, b;
    entriesOfKind<kKind>(pass.line0, pass.line1, group.lower[j], recent, a, b);
    // (1 − fraction) × a + fraction × b, stored (1 − fraction is exact).
    const __m128 delayed = _mm_cvtpd_ps(
        MultiplyAdd::twoLanes(fraction, b, _mm_mul_pd(_mm_sub_pd(_mm_set1_pd(1.0), fraction), a)));
    // (feedback × d + input) × normaliser, stored. A value that is not
    // finite is found after the group's four samples (finishGroup).
    __m128 value;
    if constexpr (kValuesAreInputs) {
        value = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(group.input[j])));
    } else {
        value = _mm_cvtpd_ps(_mm_mul_pd(MultiplyAdd::twoLanes(pass.feedback, _mm_cvtps_pd(delayed),
                                                              loadWidePair(group.input[j])),
                                        pass.normaliser));
    }
    values.delayed[j] = delayed;
    values.value[j] = value;
    recent.third = recent.second;
    recent.second = recent.newest;
    recent.newest = _mm_cvtps_pd(value);
}

// The group's four samples, all of kind kKind.
template <int kKind, class MultiplyAdd>
inline void runGroupOfKind(const NearWritePass& pass, const NearWriteGroup& group, Recent& recent,
                           GroupValues& values) {
    if (group.valuesAreInputs) {
        for (std::int32_t j = 0; j < 4; ++j) {
            runChained<kKind, MultiplyAdd, true>(pass, group, j, recent, values);
        }
        return;
    }
    for (std::int32_t j = 0; j < 4; ++j) {
        runChained<kKind, MultiplyAdd>(pass, group, j, recent, values);
    }
}

// The group's four samples. The kind changes only when a read crosses an
// entry, every few hundred samples at the fastest sweep, so the branches
// are predicted; the groups whose lines read alike (at phase 0, all but
// those at a turning point) take one branch for four samples.
template <class MultiplyAdd>
inline void runGroup(const NearWritePass& pass, const NearWriteGroup& group, Recent& recent,
                     GroupValues& values) {
    if (group.sameKind) {
        switch (group.kind[0]) {
            case 0: runGroupOfKind<0, MultiplyAdd>(pass, group, recent, values); return;
            case 9: runGroupOfKind<9, MultiplyAdd>(pass, group, recent, values); return;
            case 18: runGroupOfKind<18, MultiplyAdd>(pass, group, recent, values); return;
            case 27: runGroupOfKind<27, MultiplyAdd>(pass, group, recent, values); return;
            case 36: runGroupOfKind<36, MultiplyAdd>(pass, group, recent, values); return;
            default: break;
        }
    }
    for (std::int32_t j = 0; j < 4; ++j) {
        switch (group.kind[j]) {
            case 0: runChained<0, MultiplyAdd>(pass, group, j, recent, values); break;
            case 1: runChained<1, MultiplyAdd>(pass, group, j, recent, values); break;
            case 2: runChained<2, MultiplyAdd>(pass, group, j, recent, values); break;
            case 3: runChained<3, MultiplyAdd>(pass, group, j, recent, values); break;
            case 4: runChained<4, MultiplyAdd>(pass, group, j, recent, values); break;
            case 8: runChained<8, MultiplyAdd>(pass, group, j, recent, values); break;
            case 9: runChained<9, MultiplyAdd>(pass, group, j, recent, values); break;
            case 10: runChained<10, MultiplyAdd>(pass, group, j, recent, values); break;
            case 11: runChained<11, MultiplyAdd>(pass, group, j, recent, values); break;
            case 12: runChained<12, MultiplyAdd>(pass, group, j, recent, values); break;
            case 16: runChained<16, MultiplyAdd>(pass, group, j, recent, values); break;
            case 17: runChained<17, MultiplyAdd>(pass, group, j, recent, values); break;
            case 18: runChained<18, MultiplyAdd>(pass, group, j, recent, values); break;
            case 19: runChained<19, MultiplyAdd>(pass, group, j, recent, values); break;
            case 20: runChained<20, MultiplyAdd>(pass, group, j, recent, values); break;
            case 24: runChained<24, MultiplyAdd>(pass, group, j, recent, values); break;
            case 25: runChained<25, MultiplyAdd>(pass, group, j, recent, values); break;
            case 26: runChained<26, MultiplyAdd>(pass, group, j, recent, values); break;
            case 27: runChained<27, MultiplyAdd>(pass, group, j, recent, values); break;
            case 28: runChained<28, MultiplyAdd>(pass, group, j, recent, values); break;
            case 32: runChained<32, MultiplyAdd>(pass, group, j, recent, values); break;
            case 33: runChained<33, MultiplyAdd>(pass, group, j, recent, values); break;
            case 34: runChained<34, MultiplyAdd>(pass, group, j, recent, values); break;
            case 35: runChained<35, MultiplyAdd>(pass, group, j, recent, values); break;
            default: runChained<36, MultiplyAdd>(pass, group, j, recent, values); break;
        }
    }
}

// Stores the group's values in the lines at p to p + 3 and mixes its
// outputs: (d + newest entry) × 0.5 in double, stored, as runSample mixes
// them (Swap exchanges the newest entries). Answers false, having changed
// nothing, when a value is not finite: runSample then stores silence in its
// place, which changes the samples after it.
template <class V>
inline bool finishGroup(const BlockSettings& settings, std::int32_t p, std::int32_t i,
                        const GroupValues& values) {
    const __m128 values01 = _mm_movelh_ps(values.value[0], values.value[1]);
    const __m128 values23 = _mm_movelh_ps(values.value[2], values.value[3]);
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    const __m128 signBit = _mm_set1_ps(-0.0f);
    if (_mm_movemask_ps(_mm_or_ps(_mm_cmpnlt_ps(_mm_andnot_ps(signBit, values01), infinity),
                                  _mm_cmpnlt_ps(_mm_andnot_ps(signBit, values23), infinity))) !=
        0) {
        return false;
    }
    const __m128 v0 = _mm_shuffle_ps(values01, values23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 v1 = _mm_shuffle_ps(values01, values23, _MM_SHUFFLE(3, 1, 3, 1));
    _mm_storeu_ps(settings.line[0] + p, v0);
    _mm_storeu_ps(settings.line[1] + p, v1);
    const __m128 delayed01 = _mm_movelh_ps(values.delayed[0], values.delayed[1]);
    const __m128 delayed23 = _mm_movelh_ps(values.delayed[2], values.delayed[3]);
    const __m128 d0 = _mm_shuffle_ps(delayed01, delayed23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 d1 = _mm_shuffle_ps(delayed01, delayed23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 newest0 = settings.swapped ? v1 : v0;
    const __m128 newest1 = settings.swapped ? v0 : v1;
    const typename V::D half = V::set1(0.5);
    storeOutputs(settings, i, V::narrow(V::mul(V::add(V::widen(d0), V::widen(newest0)), half)),
                 V::narrow(V::mul(V::add(V::widen(d1), V::widen(newest1)), half)));
    return true;
}

// The values of the three samples before write index p, from the lines.
inline Recent recentBefore(const BlockSettings& settings, std::int32_t p) {
    const float* line0 = settings.line[0];
    const float* line1 = settings.line[1];
    return {loadPair(line0, (p - 1) & kLineMask, line1, (p - 1) & kLineMask),
            loadPair(line0, (p - 2) & kLineMask, line1, (p - 2) & kLineMask),
            loadPair(line0, (p - 3) & kLineMask, line1, (p - 3) & kLineMask)};
}

// Whether some read of the `length` samples at pos0 (moving in the
// directions dir; both arrays 16-byte aligned and filled up to a multiple of
// four) comes within four samples of the write position. Only a choice of
// steps: the recurrence pass and the steps give the same bits.
template <class V>
inline bool comesNearWrite(const BlockSettings& settings, const float* pos0, const float* dir,
                           std::int32_t length) {
    const __m128 bound = _mm_set1_ps(kNearWriteReach);
    __m128 near = _mm_setzero_ps();
    const bool phaseZero = settings.rangePhase == 0.0;
    for (std::int32_t k = 0; k < length; k += 4) {
        const __m128 line0 = _mm_load_ps(pos0 + k);
        near = _mm_or_ps(near, _mm_cmple_ps(line0, bound));
        if (!phaseZero) {
            const __m128 line1 = placeLine1Four<V>(settings, V::widen(line0), _mm_load_ps(dir + k));
            near = _mm_or_ps(near, _mm_cmple_ps(line1, bound));
        }
    }
    return _mm_movemask_ps(near) != 0;
}

// Runs `length` ≤ kSweepStretch samples from frame i, written at p to
// p + length − 1 (contiguous), with line 0's sweep at pos0 moving in the
// directions dir (both 16-byte aligned, with room for `length` rounded up
// to a multiple of four: the entries from `length` on are overwritten with
// copies of the last). Answers false, having changed nothing, when no read
// comes near the write position (the steps of four or more samples take
// such stretches faster). `MultiplyAdd` computes a × b + c where the product
// a × b is exact in double; it may round once.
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
    for (std::int32_t k = length; (k & 3) != 0; ++k) {
        pos0[k] = pos0[length - 1];
        dir[k] = dir[length - 1];
    }
    if (!comesNearWrite<V>(settings, pos0, dir, length)) return false;
    const NearWritePass pass = {settings.line[0], settings.line[1], _mm_set1_pd(settings.feedback),
                                _mm_set1_pd(settings.normaliser)};
    Recent recent = recentBefore(settings, p);
    std::int32_t k = 0;
    for (; length - k >= 4; k += 4) {
        NearWriteGroup group;
        GroupValues values;
        const bool prepared = prepareGroup<V>(settings, p + k, i + k, pos0 + k, dir + k, group);
        if (prepared) runGroup<MultiplyAdd>(pass, group, recent, values);
        if (!prepared || !finishGroup<V>(settings, p + k, i + k, values)) {
            // Beyond the exact range (settings far outside [0, 1]), or a value
            // that is not finite: runPair reduces such positions and stores
            // silence for such values.
            for (std::int32_t j = 0; j < 4; ++j) {
                runPair<V>(settings, p + k + j, i + k + j, pos0[k + j],
                           placeLine1(settings, pos0[k + j], dir[k + j]));
            }
            recent = recentBefore(settings, p + k + 4);
        }
    }
    for (; k < length; ++k) {
        runPair<V>(settings, p + k, i + k, pos0[k], placeLine1(settings, pos0[k], dir[k]));
    }
    return true;
}

}  // namespace vector_loop
}  // namespace flanger
