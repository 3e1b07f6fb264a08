#include "rom/byte_order.h"

#include <cstring>

#include "common/file.h"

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

}  // namespace

void ConvertByteOrder(uint8_t* buf, std::size_t len, int32_t mode) {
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
