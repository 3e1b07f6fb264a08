#include "rom/scan.h"

#include <cstring>

#include "rom/simd.h"

namespace bh {

namespace {

// One 0x42 in 256 bytes of random data: a byte-wise search stops far too often, so the vector
// loops test 64 positions with one branch and look closer only where a pair is.
int32_t FindB1Bytes(const uint8_t* bytes, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i) {
        const void* hit = std::memchr(bytes + i, 0x42, static_cast<std::size_t>(n - i));
        if (hit == nullptr) break;
        i = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (bytes[i + 1] == 0x31) return i;
    }
    return n;
}

#if BANKHAUL_SIMD_SSE2
int32_t FindB1Sse2(const uint8_t* bytes, int32_t from, int32_t n) {
    const __m128i b = _mm_set1_epi8(0x42);
    const __m128i one = _mm_set1_epi8(0x31);
    auto pairs = [&](int32_t at) {
        const auto* p = reinterpret_cast<const __m128i*>(bytes + at);
        const auto* q = reinterpret_cast<const __m128i*>(bytes + at + 1);
        return _mm_and_si128(_mm_cmpeq_epi8(_mm_loadu_si128(p), b),
                             _mm_cmpeq_epi8(_mm_loadu_si128(q), one));
    };
    int32_t i = from;
    for (; i + 64 <= n; i += 64) {
        __m128i m0 = pairs(i), m1 = pairs(i + 16), m2 = pairs(i + 32), m3 = pairs(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0)
            continue;
        uint64_t hits = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m0))) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m1))) << 16 |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m2))) << 32 |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m3))) << 48;
        return i + __builtin_ctzll(hits);
    }
    return FindB1Bytes(bytes, i, n);
}
#endif

#if BANKHAUL_SIMD_AVX2
BANKHAUL_TARGET_AVX2 inline __m256i PairsAvx2(const uint8_t* at) {
    const auto* p = reinterpret_cast<const __m256i*>(at);
    const auto* q = reinterpret_cast<const __m256i*>(at + 1);
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(p), _mm256_set1_epi8(0x42)),
                            _mm256_cmpeq_epi8(_mm256_loadu_si256(q), _mm256_set1_epi8(0x31)));
}

BANKHAUL_TARGET_AVX2 int32_t FindB1Avx2(const uint8_t* bytes, int32_t from, int32_t n) {
    int32_t i = from;
    for (; i + 128 <= n; i += 128) {
        __m256i m0 = PairsAvx2(bytes + i), m1 = PairsAvx2(bytes + i + 32);
        __m256i m2 = PairsAvx2(bytes + i + 64), m3 = PairsAvx2(bytes + i + 96);
        __m256i any = _mm256_or_si256(_mm256_or_si256(m0, m1), _mm256_or_si256(m2, m3));
        if (_mm256_testz_si256(any, any)) continue;
        uint64_t low = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m0))) |
                       static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m1))) << 32;
        if (low != 0) return i + __builtin_ctzll(low);
        uint64_t high = static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m2))) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m3)))
                            << 32;
        return i + 64 + __builtin_ctzll(high);
    }
    return FindB1Sse2(bytes, i, n);
}
#endif

}  // namespace

int32_t FindB1(const uint8_t* bytes, int32_t from, int32_t n) {
#if BANKHAUL_SIMD_AVX2
    static const bool avx2 = HasAvx2();
    if (avx2) return FindB1Avx2(bytes, from, n);
#endif
#if BANKHAUL_SIMD_SSE2
    return FindB1Sse2(bytes, from, n);
#else
    return FindB1Bytes(bytes, from, n);
#endif
}

}  // namespace bh
