// The searches' inner loop: finding "B1" (or the "S1" of a sequence bank) in a converted block
// at the speed of the memory.
#pragma once

#include <cstdint>

namespace bh {

// The first position i from on, below n, where bytes holds 0x42 at i and 0x31 at i + 1; n when
// there is none. bytes[n] must be readable, since a pair may begin at the last position.
int32_t FindB1(const uint8_t* bytes, int32_t from, int32_t n);

// The same for any pair of bytes first, second.
int32_t FindPair(const uint8_t* bytes, int32_t from, int32_t n, uint8_t first, uint8_t second);

}  // namespace bh
