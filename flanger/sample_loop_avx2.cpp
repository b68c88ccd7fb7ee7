// The sample loop on AVX2: four samples per step in 256-bit doubles, with
// the line entries gathered. Compiled for AVX2 by the pragmas below (not by
// a compiler flag, so that no inline function of the standard library is
// emitted here with AVX2 instructions and then shared with the baseline
// code); it runs only where the CPU reports AVX2 (sample_loop_dispatch.cpp).
// With mingw-w64, GCC assumes a 32-byte aligned stack for 256-bit spills
// that Windows does not give; the build assembles every aligned vector move
// as an unaligned one there (CMakeLists.txt), so such a spill cannot fault.

#include "flanger/sample_loop.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "flanger/sample_loop_vector.h"

namespace flanger {
namespace {

struct Avx2 {
    using D = __m256d;
    static D set1(double value) { return _mm256_set1_pd(value); }
    static D add(D a, D b) { return _mm256_add_pd(a, b); }
    static D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    static D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    static D widen(__m128 f) { return _mm256_cvtps_pd(f); }
    static __m128 narrow(D d) { return _mm256_cvtpd_ps(d); }
    static D fromInt(__m128i k) { return _mm256_cvtepi32_pd(k); }
    static __m128i toInt(D d) { return _mm256_cvttpd_epi32(d); }
    static D floor(D x) { return _mm256_floor_pd(x); }
    static __m128d floorTwo(__m128d x) { return _mm_floor_pd(x); }
    static bool allWithin(D x, double limit) {
        const D magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(limit), _CMP_LE_OQ)) == 15;
    }
    static __m128 gather(const float* line, __m128i index) {
        return _mm_i32gather_ps(line, index, 4);
    }
};

}  // namespace

LinePositions runAvx2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return vector_loop::runBlock<Avx2>(settings, start, count);
}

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
}  // namespace flanger

#endif
