// Which vector instructions the hot loops of the search and the copies may use. SSE2 is part of
// every x86-64; AVX2 is chosen at run time, so that one build runs on any x86-64 machine. Other
// machines take the plain loops, and so does a build with BANKHAUL_NO_SIMD (or, for the 128-bit
// loops only, BANKHAUL_NO_AVX2), which is how the plain loops are tested on an x86-64 machine.
#pragma once

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__)) && !defined(BANKHAUL_NO_SIMD)
#define BANKHAUL_SIMD_SSE2 1
#include <emmintrin.h>
#else
#define BANKHAUL_SIMD_SSE2 0
#endif

#if BANKHAUL_SIMD_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(BANKHAUL_NO_AVX2)
#define BANKHAUL_SIMD_AVX2 1
#define BANKHAUL_TARGET_AVX2 __attribute__((target("avx2")))
#include <immintrin.h>
#else
#define BANKHAUL_SIMD_AVX2 0
#define BANKHAUL_TARGET_AVX2
#endif

namespace bh {

#if BANKHAUL_SIMD_AVX2
inline bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace bh
