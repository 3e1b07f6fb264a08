// A small ADPCM encoder for test streams, with a decoding model of its own, so that the tests
// can build frames of any kind and know what they must decode to.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/builders.h"

namespace bh::test {

// Coefficient (p, k, i) at index (p x order + k) x 8 + i, in Q11.
struct BookSpec {
    int32_t order = 2;
    int32_t predictors = 1;
    std::vector<int16_t> coefs;
};

// The codebook record as it stands in control data: s32 order, s32 count, the coefficients.
ByteVec CodebookRecord(const BookSpec& book);
// The header fields as given, whatever the coefficients hold (for invalid books).
ByteVec CodebookRecord(int32_t order, int32_t predictors, const std::vector<int16_t>& coefs);

// u32 start, u32 end, u32 count, then 16 words of decoder state (zero).
ByteVec LoopRecordBytes(uint32_t start, uint32_t end, uint32_t count);

// One frame: header (scale << 4 | predictor) and the residuals (-8 to 7), high nibble first.
ByteVec PackFrame(int scale, int predictor, const std::array<int, 16>& residuals);

struct EncodedAdpcm {
    ByteVec frames;
    std::vector<int16_t> decoded;  // what the frames decode to
};

// Encodes samples, padded with zeros to whole frames; per frame it takes the predictor and
// scale (0 to 12) whose output lies closest to the input.
EncodedAdpcm EncodeAdpcm(const std::vector<int16_t>& samples, const BookSpec& book);

// Samples as big-endian pairs, as raw 16-bit sounds hold them.
ByteVec Raw16Bytes(const std::vector<int16_t>& samples);

}  // namespace bh::test
