// ROM images come in four byte orders, told apart by where 0x80 stands among the first four
// bytes; everything downstream reads big-endian data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bh {

// 0: no 0x80 among the first four bytes, 1 to 4: the last position holding 0x80.
int32_t DetectByteOrder(const std::string& path);

// Mode 2 swaps the bytes of each 16-bit half, 3 swaps the halves, 4 reverses all four; any
// other mode leaves the buffer alone. Groups of four are counted from buf[0], so callers pass
// buffers that start at a multiple of four in the image. A trailing partial group is permuted
// as if padded with zero bytes: its bytes whose source lies in the padding become zero.
void ConvertByteOrder(uint8_t* buf, std::size_t len, int32_t mode);

// Where byte k of a converted group comes from within its group.
int32_t SourceInGroup(int32_t k, int32_t mode);

}  // namespace bh
