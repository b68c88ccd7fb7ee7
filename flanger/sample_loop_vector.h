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
//   bool allWithin(D, D, double limit)   every |lane| ≤ limit (false for NaN)
//   __m128 gather(const float* line, __m128i index)
//
// This header is included by one source file per instruction set, after its
// standard and intrinsics headers and inside the region compiled for that
// instruction set; it includes nothing itself.

namespace flanger {
namespace vector_loop {

// Four samples starting at frame i, written at run.writePos to run.writePos + 3
// (contiguous: the caller never lets a step cross the end of the line).
// Answers false, having changed nothing, when a lane would read a line entry
// that an earlier lane of the same step writes, or when a read position is
// beyond the exact range; the caller then runs those samples one by one.
template <class V>
inline bool runFour(BlockRun& run, std::int32_t i, const float* pos0, const float* pos1) {
    using D = typename V::D;
    const std::int32_t p = run.writePos;
    const __m128i writeIndex = _mm_add_epi32(_mm_set1_epi32(p), _mm_setr_epi32(0, 1, 2, 3));
    const D unit = V::set1(kSweepUnit);
    // x = p − 512 × position, as in runSample.
    const D x0 = V::sub(V::fromInt(writeIndex), V::mul(unit, V::widen(_mm_loadu_ps(pos0))));
    const D x1 = V::sub(V::fromInt(writeIndex), V::mul(unit, V::widen(_mm_loadu_ps(pos1))));
    if (!V::allWithin(x0, x1, kExactReadLimit)) return false;

    const D floor0 = V::floor(x0);
    const D floor1 = V::floor(x1);
    const __m128i k0line0 = V::toInt(floor0);
    const __m128i k0line1 = V::toInt(floor1);

    // Lane l reads the entries k0 and k0 + 1 and must see the writes of lanes
    // 0 to l − 1, made at distances 1 to l behind its own write index. With e
    // = (write index − k0) mod 1024 the distance of k0 (and e − 1 that of k0 +
    // 1), lane l reads such an entry exactly when e − 1 mod 1024 is below
    // l + 1 and l > 0: hence the per-lane limits 0, 2, 3, 4. (A read at
    // distance 0 is the entry about to be written, which still holds its old
    // value, as in runSample.)
    const __m128i one = _mm_set1_epi32(1);
    const __m128i mask = _mm_set1_epi32(kLineMask);
    const __m128i limits = _mm_setr_epi32(0, 2, 3, 4);
    const __m128i e0 = _mm_and_si128(_mm_sub_epi32(_mm_sub_epi32(writeIndex, k0line0), one), mask);
    const __m128i e1 = _mm_and_si128(_mm_sub_epi32(_mm_sub_epi32(writeIndex, k0line1), one), mask);
    const __m128i tooNear = _mm_or_si128(_mm_cmplt_epi32(e0, limits), _mm_cmplt_epi32(e1, limits));
    if (_mm_movemask_epi8(tooNear) != 0) return false;

    // Inputs first: the host's channels may share memory with the outputs.
    const __m128 in0 = _mm_loadu_ps(run.in[0] + i);
    const __m128 in1 = _mm_loadu_ps(run.in[1] + i);

    // The fraction: x stored as a float, minus k0, stored.
    const D fraction0 = V::widen(V::narrow(V::sub(V::widen(V::narrow(x0)), floor0)));
    const D fraction1 = V::widen(V::narrow(V::sub(V::widen(V::narrow(x1)), floor1)));
    const D a0 = V::widen(V::gather(run.line[0], _mm_and_si128(k0line0, mask)));
    const D b0 = V::widen(V::gather(run.line[0], _mm_and_si128(_mm_add_epi32(k0line0, one), mask)));
    const D a1 = V::widen(V::gather(run.line[1], _mm_and_si128(k0line1, mask)));
    const D b1 = V::widen(V::gather(run.line[1], _mm_and_si128(_mm_add_epi32(k0line1, one), mask)));
    const D whole = V::set1(1.0);
    // (1 − fraction) × a + fraction × b, stored.
    const __m128 d0 = V::narrow(V::add(V::mul(V::sub(whole, fraction0), a0), V::mul(fraction0, b0)));
    const __m128 d1 = V::narrow(V::add(V::mul(V::sub(whole, fraction1), a1), V::mul(fraction1, b1)));

    // (feedback × d + input) × normaliser, stored; not finite becomes 0.0:
    // |v| < ∞ is false for infinities and NaNs, and the mask then clears v.
    const D feedback = V::set1(run.feedback);
    const D normaliser = V::set1(run.normaliser);
    const __m128 infinity = _mm_set1_ps(__builtin_huge_valf());
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 v0 = V::narrow(V::mul(V::add(V::mul(feedback, V::widen(d0)), V::widen(in0)), normaliser));
    __m128 v1 = V::narrow(V::mul(V::add(V::mul(feedback, V::widen(d1)), V::widen(in1)), normaliser));
    v0 = _mm_and_ps(v0, _mm_cmplt_ps(_mm_andnot_ps(signBit, v0), infinity));
    v1 = _mm_and_ps(v1, _mm_cmplt_ps(_mm_andnot_ps(signBit, v1), infinity));
    _mm_storeu_ps(run.line[0] + p, v0);
    _mm_storeu_ps(run.line[1] + p, v1);

    // (d + newest) × 0.5, stored.
    const __m128 newest0 = run.swapped ? v1 : v0;
    const __m128 newest1 = run.swapped ? v0 : v1;
    const D half = V::set1(0.5);
    __m128 mix0 = V::narrow(V::mul(V::add(V::widen(d0), V::widen(newest0)), half));
    __m128 mix1 = V::narrow(V::mul(V::add(V::widen(d1), V::widen(newest1)), half));
    if (run.accumulate) {
        mix0 = V::narrow(V::add(V::widen(_mm_loadu_ps(run.out[0] + i)), V::widen(mix0)));
        mix1 = V::narrow(V::add(V::widen(_mm_loadu_ps(run.out[1] + i)), V::widen(mix1)));
    }
    _mm_storeu_ps(run.out[0] + i, mix0);
    _mm_storeu_ps(run.out[1] + i, mix1);
    return true;
}

// Runs `count` > 0 samples, four at a time where runFour can take them.
template <class V>
inline void runBlock(BlockRun& shared, std::int32_t count) {
    // A local copy whose address never leaves this function: the compiler
    // then knows that the sample stores do not touch the sweep state and
    // keeps it in registers.
    BlockRun run = shared;
    alignas(16) float pos0[4];
    alignas(16) float pos1[4];
    std::int32_t i = 0;
    while (i < count) {
        // Up to the end of the line, so that each step's writes are contiguous.
        const std::int32_t room = kLineLength - run.writePos;
        const std::int32_t end = count - i < room ? count : i + room;
        for (; end - i >= 4; i += 4) {
            advanceSweep(run, pos0, pos1, 4);
            if (!runFour<V>(run, i, pos0, pos1)) {
                const std::int32_t p = run.writePos;
                for (std::int32_t k = 0; k < 4; ++k) {
                    run.writePos = p + k;
                    runSample(run, i + k, pos0[k], pos1[k]);
                }
                run.writePos = p;
            }
            run.writePos += 4;
        }
        for (; i < end; ++i) {
            advanceSweep(run, pos0, pos1, 1);
            runSample(run, i, pos0[0], pos1[0]);
            ++run.writePos;
        }
        run.writePos &= kLineMask;
    }
    shared.writePos = run.writePos;
    shared.lfoPos0 = run.lfoPos0;
    shared.lfoPos1 = run.lfoPos1;
    shared.lfoDir = run.lfoDir;
    shared.step = run.step;
}

}  // namespace vector_loop
}  // namespace flanger
