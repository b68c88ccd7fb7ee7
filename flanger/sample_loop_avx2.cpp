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

#include "flanger/sample_loop_avx2_ops.h"
#include "flanger/sample_loop_vector.h"

namespace flanger {

LinePositions runAvx2(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    return vector_loop::runBlock<vector_loop::Avx2>(settings, start, count);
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
