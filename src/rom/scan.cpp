#include "rom/scan.h"

#include <algorithm>
#include <cstring>

#include "rom/byte_order.h"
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

// A pair may begin at any byte of a group, so the byte-wise search looks for 0x42 in the stored
// bytes and then tries the positions of that group in converted order: a group without 0x42
// holds no pair's start.
int32_t FindB1StoredBytes(const uint8_t* stored, int32_t from, int32_t n, int32_t mode) {
    int32_t source[4];
    for (int32_t k = 0; k < 4; ++k) source[k] = SourceInGroup(k, mode);
    auto at = [&](int32_t p) { return stored[(p & ~3) + source[p & 3]]; };
    const int32_t end = (n + 3) & ~3;
    for (int32_t g = from & ~3; g < end; g += 4) {
        const void* hit = std::memchr(stored + g, 0x42, static_cast<std::size_t>(end - g));
        if (hit == nullptr) break;
        g = static_cast<int32_t>(static_cast<const uint8_t*>(hit) - stored) & ~3;
        for (int32_t p = std::max(g, from); p < g + 4 && p < n; ++p) {
            if (at(p) == 0x42 && at(p + 1) == 0x31) return p;
        }
    }
    return n;
}

// Bit p of a mask over 64 stored bytes (a multiple of four from the group count's start) moved
// to the converted position of that byte.
template <int32_t Mode>
uint64_t ToConverted(uint64_t m) {
    if (Mode != 3) m = ((m & 0x5555555555555555u) << 1) | ((m >> 1) & 0x5555555555555555u);
    if (Mode != 2) m = ((m & 0x3333333333333333u) << 2) | ((m >> 2) & 0x3333333333333333u);
    return m;
}

#if BANKHAUL_SIMD_SSE2
inline uint64_t EqualMaskSse2(const uint8_t* at, __m128i value) {
    uint64_t m = 0;
    for (int32_t k = 0; k < 4; ++k) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
        m |= static_cast<uint64_t>(
                 static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, value))))
             << (16 * k);
    }
    return m;
}

// 64 positions at a time: the masks of 0x42 and 0x31 are taken over the stored bytes and their
// bits moved to converted positions; a pair is a 0x42 whose next converted byte is 0x31, the
// last one's being the first converted byte of the next 64.
template <int32_t Mode>
int32_t FindB1StoredSse2(const uint8_t* stored, int32_t from, int32_t n) {
    const __m128i b = _mm_set1_epi8(0x42);
    const __m128i one = _mm_set1_epi8(0x31);
    const int32_t first = Mode == 2 ? 1 : Mode == 3 ? 2 : 3;  // the source of a group's byte 0
    int32_t j = from & ~3;
    uint64_t keep = ~uint64_t{0} << (from - j);
    for (; j + 64 <= n; j += 64) {
        uint64_t b42 = ToConverted<Mode>(EqualMaskSse2(stored + j, b));
        uint64_t b31 = ToConverted<Mode>(EqualMaskSse2(stored + j, one));
        uint64_t next = stored[j + 64 + first] == 0x31 ? uint64_t{1} << 63 : 0;
        uint64_t pairs = b42 & ((b31 >> 1) | next) & keep;
        if (pairs != 0) return j + __builtin_ctzll(pairs);
        keep = ~uint64_t{0};
    }
    return FindB1StoredBytes(stored, std::max(j, from), n, Mode);
}
#endif

#if BANKHAUL_SIMD_AVX2
// The pairs of 64 positions from j exactly: a byte shuffle converts the bytes in the registers,
// so the masks come out in converted order.
BANKHAUL_TARGET_AVX2 inline uint64_t EqualMaskAvx2(__m256i lo, __m256i hi, __m256i value) {
    return static_cast<uint64_t>(
               static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, value)))) |
           static_cast<uint64_t>(
               static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, value))))
               << 32;
}

BANKHAUL_TARGET_AVX2 inline uint64_t PairsAvx2(const uint8_t* stored, int32_t j, int32_t mode) {
    const __m256i shuffle = ConvertingShuffleAvx2(mode);
    const auto* at = reinterpret_cast<const __m256i*>(stored + j);
    __m256i lo = _mm256_shuffle_epi8(_mm256_loadu_si256(at), shuffle);
    __m256i hi = _mm256_shuffle_epi8(_mm256_loadu_si256(at + 1), shuffle);
    uint64_t b42 = EqualMaskAvx2(lo, hi, _mm256_set1_epi8(0x42));
    uint64_t b31 = EqualMaskAvx2(lo, hi, _mm256_set1_epi8(0x31));
    uint64_t next = stored[j + 64 + SourceInGroup(0, mode)] == 0x31 ? uint64_t{1} << 63 : 0;
    return b42 & ((b31 >> 1) | next);
}

BANKHAUL_TARGET_AVX2 inline __m256i EqualAt(const uint8_t* at, int32_t value) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                             _mm256_set1_epi8(static_cast<char>(value)));
}

// "B1" as a stored 16-bit word at an even place.
BANKHAUL_TARGET_AVX2 inline __m256i WordAt(const uint8_t* at, int32_t word) {
    return _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                              _mm256_set1_epi16(static_cast<short>(word)));
}

// Non-zero somewhere when one of the 32 groups' worth of positions from at (a group's start) may
// start a pair; a pair never goes unseen. In stored order the two bytes of a converted pair lie
// a fixed distance apart for each place in the group: mode 2 puts the 0x31 one before an odd
// 0x42 (a stored word "1B") or three after an even one, mode 3 one after an even 0x42 (a word
// "B1"), three before the last of a group or five after the second, mode 4 one before any but
// the first (a stored "1B" anywhere) or seven after the first. The words are compared as the
// host holds them, which is little-endian on every machine with AVX2.
template <int32_t Mode>
BANKHAUL_TARGET_AVX2 inline __m256i MaybePairsAvx2(const uint8_t* at) {
    if (Mode == 2) {
        return _mm256_or_si256(WordAt(at, 0x4231),
                               _mm256_and_si256(EqualAt(at, 0x42), EqualAt(at + 3, 0x31)));
    }
    if (Mode == 3) {
        // The 0x42 last in a group and the 0x31 first in it: one masked 32-bit compare.
        __m256i stored = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
        __m256i ends = _mm256_cmpeq_epi32(_mm256_and_si256(stored, _mm256_set1_epi32(0xFF0000FF)),
                                          _mm256_set1_epi32(0x42000031));
        __m256i words = _mm256_cmpeq_epi16(stored, _mm256_set1_epi16(0x3142));
        return _mm256_or_si256(_mm256_or_si256(words, ends),
                               _mm256_and_si256(EqualAt(at, 0x42), EqualAt(at + 5, 0x31)));
    }
    return _mm256_or_si256(_mm256_or_si256(WordAt(at, 0x4231), WordAt(at + 1, 0x4231)),
                           _mm256_and_si256(EqualAt(at, 0x42), EqualAt(at + 7, 0x31)));
}

// A cheap test of 128 positions at a time over the stored bytes, and the exact masks only
// where it says a pair may be.
template <int32_t Mode>
BANKHAUL_TARGET_AVX2 int32_t FindB1StoredAvx2(const uint8_t* stored, int32_t from, int32_t n) {
    int32_t j = from & ~3;
    for (; j + 128 <= n; j += 128) {
        __m256i any = _mm256_or_si256(_mm256_or_si256(MaybePairsAvx2<Mode>(stored + j),
                                                      MaybePairsAvx2<Mode>(stored + j + 32)),
                                      _mm256_or_si256(MaybePairsAvx2<Mode>(stored + j + 64),
                                                      MaybePairsAvx2<Mode>(stored + j + 96)));
        if (_mm256_testz_si256(any, any)) continue;
        for (int32_t h = j; h < j + 128; h += 64) {
            uint64_t pairs = PairsAvx2(stored, h, Mode);
            if (h < from) pairs &= ~uint64_t{0} << (from - h);
            if (pairs != 0) return h + __builtin_ctzll(pairs);
        }
    }
    for (; j + 64 <= n; j += 64) {
        uint64_t pairs = PairsAvx2(stored, j, Mode);
        if (j < from) pairs &= ~uint64_t{0} << (from - j);
        if (pairs != 0) return j + __builtin_ctzll(pairs);
    }
    return FindB1StoredBytes(stored, std::max(j, from), n, Mode);
}
#endif

}  // namespace

int32_t FindB1Stored(const uint8_t* stored, int32_t from, int32_t n, int32_t mode) {
    if (mode < 2 || mode > 4) return FindB1(stored, from, n);
    if (from >= n) return n;
#if BANKHAUL_SIMD_AVX2
    static const bool avx2 = HasAvx2();
    if (avx2) {
        if (mode == 2) return FindB1StoredAvx2<2>(stored, from, n);
        if (mode == 3) return FindB1StoredAvx2<3>(stored, from, n);
        return FindB1StoredAvx2<4>(stored, from, n);
    }
#endif
#if BANKHAUL_SIMD_SSE2
    if (mode == 2) return FindB1StoredSse2<2>(stored, from, n);
    if (mode == 3) return FindB1StoredSse2<3>(stored, from, n);
    return FindB1StoredSse2<4>(stored, from, n);
#else
    return FindB1StoredBytes(stored, from, n, mode);
#endif
}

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
