// The sample loop on SSE2, the x86 baseline: four samples per step, in
// 32-bit floats where that is exact and as two pairs of doubles elsewhere,
// with the line entries loaded one by one.

#include "flanger/sample_loop.h"

#if defined(__SSE2__) || defined(_M_X64)

#include <emmintrin.h>

#include "flanger/sample_loop_stretches.h"

namespace flanger {
namespace {

struct Sse2 {
    struct D {
        __m128d low, high;  // lanes 0-1 and 2-3
    };
    static D set1(double value) { return {_mm_set1_pd(value), _mm_set1_pd(value)}; }
    static D add(D a, D b) { return {_mm_add_pd(a.low, b.low), _mm_add_pd(a.high, b.high)}; }
    static D sub(D a, D b) { return {_mm_sub_pd(a.low, b.low), _mm_sub_pd(a.high, b.high)}; }
    static D mul(D a, D b) { return {_mm_mul_pd(a.low, b.low), _mm_mul_pd(a.high, b.high)}; }
    static D widen(__m128 f) { return {_mm_cvtps_pd(f), _mm_cvtps_pd(_mm_movehl_ps(f, f))}; }
    static __m128 narrow(D d) { return _mm_movelh_ps(_mm_cvtpd_ps(d.low), _mm_cvtpd_ps(d.high)); }
    static D fromInt(__m128i k) {
        return {_mm_cvtepi32_pd(k), _mm_cvtepi32_pd(_mm_shuffle_epi32(k, _MM_SHUFFLE(1, 0, 3, 2)))};
    }
    static __m128i toInt(D d) {
        return _mm_unpacklo_epi64(_mm_cvttpd_epi32(d.low), _mm_cvttpd_epi32(d.high));
    }
    // Truncation toward zero (exact within ±2^24), minus one where that came
    // out above x: a negative non-integer. The result is exactly floor(x).
    static D floor(D x) { return {floorTwo(x.low), floorTwo(x.high)}; }
    static __m128d floorTwo(__m128d x) {
        const __m128d truncated = _mm_cvtepi32_pd(_mm_cvttpd_epi32(x));
        return _mm_sub_pd(truncated, _mm_and_pd(_mm_cmpgt_pd(truncated, x), _mm_set1_pd(1.0)));
    }
    static bool allWithin(D x, double limit) {
        const __m128d sign = _mm_set1_pd(-0.0);
        const __m128d bound = _mm_set1_pd(limit);
        const __m128d within = _mm_and_pd(_mm_cmple_pd(_mm_andnot_pd(sign, x.low), bound),
                                          _mm_cmple_pd(_mm_andnot_pd(sign, x.high), bound));
        return _mm_movemask_pd(within) == 3;
    }
    static __m128 gather(const float* line, __m128i index) {
        alignas(16) std::int32_t k[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
        return _mm_setr_ps(line[k[0]], line[k[1]], line[k[2]], line[k[3]]);
    }
};

}  // namespace

LinePositions runSse2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return vector_loop::runBlock<Sse2, vector_loop::FloatFourSteps>(settings, start, count);
}

template <bool kAccumulate>
void runFewFramesSse2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count) {
    vector_loop::runFewFramesAt<Sse2, kAccumulate>(state, inputs, outputs, count);
}
template void runFewFramesSse2<false>(LoopState&, float* const*, float* const*, std::int32_t);
template void runFewFramesSse2<true>(LoopState&, float* const*, float* const*, std::int32_t);

}  // namespace flanger

#else  // not x86: the portable loop stands in

namespace flanger {
LinePositions runSse2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return runScalar(settings, start, count);
}
template <bool kAccumulate>
void runFewFramesSse2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count) {
    runFewFramesScalar<kAccumulate>(state, inputs, outputs, count);
}
template void runFewFramesSse2<false>(LoopState&, float* const*, float* const*, std::int32_t);
template void runFewFramesSse2<true>(LoopState&, float* const*, float* const*, std::int32_t);
}  // namespace flanger

#endif
