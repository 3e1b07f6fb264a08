// The searches' inner loop: finding "B1" (or the "S1" of a sequence bank) in a converted block
// at the speed of the memory.
#pragma once

#include <cstdint>

#include "rom/simd.h"

namespace bh {

// The first position i from on, below n, where bytes holds 0x42 at i and 0x31 at i + 1; n when
// there is none. bytes[n] must be readable, since a pair may begin at the last position.
int32_t FindB1(const uint8_t* bytes, int32_t from, int32_t n);

// The same for any pair of bytes first, second.
int32_t FindPair(const uint8_t* bytes, int32_t from, int32_t n, uint8_t first, uint8_t second);

// Calls hit(i) for every i below n, in order, where bytes[i] is b; 64 positions are tested with
// one branch, so a byte that is common in random data costs little more than one that is rare.
template <typename Hit>
void ForEachByte(const uint8_t* bytes, int64_t n, uint8_t b, Hit&& hit) {
    int64_t i = 0;
#if BANKHAUL_SIMD_SSE2
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    auto mask = [&](int64_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), v);
    };
    for (; i + 64 <= n; i += 64) {
        const __m128i m0 = mask(i), m1 = mask(i + 16), m2 = mask(i + 32), m3 = mask(i + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) == 0) {
            continue;
        }
        uint64_t bits = static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m0))) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m1))) << 16 |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m2))) << 32 |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m3))) << 48;
        while (bits != 0) {
            hit(i + __builtin_ctzll(bits));
            bits &= bits - 1;
        }
    }
#endif
    for (; i < n; ++i) {
        if (bytes[i] == b) hit(i);
    }
}

}  // namespace bh
