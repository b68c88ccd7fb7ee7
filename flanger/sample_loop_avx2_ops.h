// The operations of the vector loop (sample_loop_vector.h) on AVX2: four
// doubles in one 256-bit register, line entries gathered; and the fused
// multiply-add of the recurrence pass. Included inside the region compiled
// for AVX2 and FMA or wider by each file that runs the AVX2 steps. The
// structs have internal linkage on purpose: each such file gets its own
// copy, compiled for its own instruction set, and the linker can never hand
// one file's wider code to another.

namespace flanger {
namespace vector_loop {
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
        return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, _mm256_set1_pd(limit), _CMP_LE_OQ)) ==
               15;
    }
    static __m128 gather(const float* line, __m128i index) {
        return _mm_i32gather_ps(line, index, 4);
    }
};

// a × b + c on two doubles, rounded once: for the recurrence pass, which
// hands it only products that are exact in double (runNearWrite), so the
// one rounding is the addition's, as in runSample.
struct FusedMultiplyAdd {
    static __m128d twoLanes(__m128d a, __m128d b, __m128d c) { return _mm_fmadd_pd(a, b, c); }
};

}  // namespace
}  // namespace vector_loop
}  // namespace flanger
