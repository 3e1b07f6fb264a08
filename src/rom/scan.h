// The search's inner loop: finding "B1" in a converted block at the speed of the memory.
#pragma once

#include <cstdint>

namespace bh {

// The first position i from on, below n, where bytes holds 0x42 at i and 0x31 at i + 1; n when
// there is none. bytes[n] must be readable, since a pair may begin at the last position.
int32_t FindB1(const uint8_t* bytes, int32_t from, int32_t n);

// The same over bytes as an image in byte order mode stores them, with groups of four counted
// from stored[0]: the first position i from on, below n, where the converted bytes hold "B1".
// Saves converting a whole block to find the few places worth a look. The stored bytes must be
// readable up to the end of the group after the one holding position n - 1.
int32_t FindB1Stored(const uint8_t* stored, int32_t from, int32_t n, int32_t mode);

}  // namespace bh
