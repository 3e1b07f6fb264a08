// Shared by the sample writers: the data block goes out in one write whatever its length.
#pragma once

#include <cstdint>

#include "common/file.h"

namespace bh {

// The file layer counts in int32_t; a block of 2 GiB or more (which no bank can hold, but the
// writers take any 32-bit length) is written in the fewest pieces that fit.
inline void WriteBlock(OutputFile& file, const uint8_t* data, uint32_t length) {
    constexpr uint32_t kMaxPiece = 0x7FFFFFFF;
    do {
        uint32_t piece = length < kMaxPiece ? length : kMaxPiece;
        file.Write(data, static_cast<int32_t>(piece));
        data += piece;
        length -= piece;
    } while (length > 0);
}

}  // namespace bh
