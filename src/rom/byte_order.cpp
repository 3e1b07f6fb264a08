#include "rom/byte_order.h"

#include <cstring>

#include "common/file.h"
#include "rom/simd.h"

namespace bh {

int32_t DetectByteOrder(const std::string& path) {
    File file = File::OpenRead(path);
    uint8_t head[4];
    file.ReadExact(head, 4);
    int32_t mode = 0;
    for (int32_t k = 0; k < 4; ++k) {
        if (head[k] == 0x80) mode = k + 1;  // the last 0x80 wins
    }
    file.Close();
    return mode;
}

int32_t SourceInGroup(int32_t k, int32_t mode) {
    switch (mode) {
        case 2:
            return k ^ 1;
        case 3:
            return k ^ 2;
        case 4:
            return 3 - k;
        default:
            return k;
    }
}

namespace {

uint32_t Load(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void Store(uint8_t* p, uint32_t w) {
    std::memcpy(p, &w, 4);
}

template <typename Permute>
void ForEachWord(uint8_t* buf, std::size_t len, Permute permute) {
    std::size_t whole = len & ~std::size_t{3};
    for (std::size_t i = 0; i < whole; i += 4) Store(buf + i, permute(Load(buf + i)));
    if (whole < len) {
        uint8_t tail[4] = {0, 0, 0, 0};
        std::memcpy(tail, buf + whole, len - whole);
        Store(tail, permute(Load(tail)));
        std::memcpy(buf + whole, tail, len - whole);
    }
}

// Every search block and rip chunk goes through here, so whole vectors go first; each returns
// how many bytes it converted.
#if BANKHAUL_SIMD_SSE2
template <int32_t Mode>
std::size_t ConvertSse2(uint8_t* buf, std::size_t len) {
    std::size_t done = 0;
    for (; done + 16 <= len; done += 16) {
        auto* at = reinterpret_cast<__m128i*>(buf + done);
        __m128i v = _mm_loadu_si128(at);
        if (Mode != 3) v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        if (Mode != 2) v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);
        _mm_storeu_si128(at, v);
    }
    return done;
}
#endif

#if BANKHAUL_SIMD_AVX2
BANKHAUL_TARGET_AVX2 std::size_t ConvertAvx2(uint8_t* buf, std::size_t len, int32_t mode) {
    // For each byte of a group, the byte of the group it comes from.
    const __m256i order = mode == 2   ? _mm256_set1_epi32(0x02030001)
                          : mode == 3 ? _mm256_set1_epi32(0x01000302)
                                      : _mm256_set1_epi32(0x00010203);
    // Plus where each group begins in its 16-byte lane.
    const __m256i shuffle =
        _mm256_add_epi8(order, _mm256_setr_epi32(0, 0x04040404, 0x08080808, 0x0C0C0C0C, 0,
                                                 0x04040404, 0x08080808, 0x0C0C0C0C));
    std::size_t done = 0;
    for (; done + 32 <= len; done += 32) {
        auto* at = reinterpret_cast<__m256i*>(buf + done);
        _mm256_storeu_si256(at, _mm256_shuffle_epi8(_mm256_loadu_si256(at), shuffle));
    }
    return done;
}
#endif

std::size_t ConvertVectors(uint8_t* buf, std::size_t len, int32_t mode) {
#if BANKHAUL_SIMD_SSE2
    if (mode < 2 || mode > 4) return 0;
    std::size_t done = 0;
#if BANKHAUL_SIMD_AVX2
    static const bool avx2 = HasAvx2();
    if (avx2) done = ConvertAvx2(buf, len, mode);
#endif
    uint8_t* rest = buf + done;
    if (mode == 2) done += ConvertSse2<2>(rest, len - done);
    if (mode == 3) done += ConvertSse2<3>(rest, len - done);
    if (mode == 4) done += ConvertSse2<4>(rest, len - done);
    return done;
#else
    (void)buf;
    (void)len;
    (void)mode;
    return 0;
#endif
}

}  // namespace

void ConvertByteOrder(uint8_t* buf, std::size_t len, int32_t mode) {
    std::size_t done = ConvertVectors(buf, len, mode);
    buf += done;
    len -= done;
    // Whole words at a time: the permutations are the same whatever the host's byte order.
    switch (mode) {
        case 2:
            ForEachWord(buf, len, [](uint32_t w) {
                return ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu);
            });
            break;
        case 3:
            ForEachWord(buf, len, [](uint32_t w) { return (w << 16) | (w >> 16); });
            break;
        case 4:
            // Plain shifts rather than a compiler builtin: the core builds with any compiler,
            // and the optimiser turns this into one byte swap anyway.
            ForEachWord(buf, len, [](uint32_t w) {
                return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
            });
            break;
        default:
            break;
    }
}

}  // namespace bh
