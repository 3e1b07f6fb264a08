#include "rom/scan.h"

#include <cstring>

#include "rom/simd.h"

namespace bh {

namespace {

// One 0x42 in 256 bytes of random data: a byte-wise search stops far too often, so the vector
// loops test 64 positions with one branch and look closer only where a pair is.
int32_t FindPairBytes(const uint8_t* bytes, int32_t from, int32_t n, uint8_t first,
                      uint8_t second) {
    for (int32_t i = from; i < n; ++i) {
        const void* hit = std::memchr(bytes + i, first, static_cast<std::size_t>(n - i));
        if (hit == nullptr) break;
        i = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - bytes);
        if (bytes[i + 1] == second) return i;
    }
    return n;
}

#if BANKHAUL_SIMD_SSE2
int32_t FindPairSse2(const uint8_t* bytes, int32_t from, int32_t n, uint8_t first, uint8_t second) {
    const __m128i b = _mm_set1_epi8(static_cast<char>(first));
    const __m128i one = _mm_set1_epi8(static_cast<char>(second));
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
    return FindPairBytes(bytes, i, n, first, second);
}
#endif

#if BANKHAUL_SIMD_AVX2
BANKHAUL_TARGET_AVX2 inline __m256i PairsAvx2(const uint8_t* at, __m256i first, __m256i second) {
    const auto* p = reinterpret_cast<const __m256i*>(at);
    const auto* q = reinterpret_cast<const __m256i*>(at + 1);
    return _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(p), first),
                            _mm256_cmpeq_epi8(_mm256_loadu_si256(q), second));
}

BANKHAUL_TARGET_AVX2 int32_t FindPairAvx2(const uint8_t* bytes, int32_t from, int32_t n, uint8_t a,
                                          uint8_t b) {
    const __m256i first = _mm256_set1_epi8(static_cast<char>(a));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(b));
    int32_t i = from;
    for (; i + 128 <= n; i += 128) {
        __m256i m0 = PairsAvx2(bytes + i, first, second);
        __m256i m1 = PairsAvx2(bytes + i + 32, first, second);
        __m256i m2 = PairsAvx2(bytes + i + 64, first, second);
        __m256i m3 = PairsAvx2(bytes + i + 96, first, second);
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
    return FindPairSse2(bytes, i, n, a, b);
}
#endif

}  // namespace

int32_t FindPair(const uint8_t* bytes, int32_t from, int32_t n, uint8_t first, uint8_t second) {
#if BANKHAUL_SIMD_AVX2
    static const bool avx2 = HasAvx2();
    if (avx2) return FindPairAvx2(bytes, from, n, first, second);
#endif
#if BANKHAUL_SIMD_SSE2
    return FindPairSse2(bytes, from, n, first, second);
#else
    return FindPairBytes(bytes, from, n, first, second);
#endif
}

int32_t FindB1(const uint8_t* bytes, int32_t from, int32_t n) {
    return FindPair(bytes, from, n, 0x42, 0x31);
}

}  // namespace bh
