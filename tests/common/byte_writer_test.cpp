#include "common/byte_writer.h"

#include <gtest/gtest.h>

namespace bh {
namespace {

TEST(ByteWriter, NumbersInEitherOrderAndNestedChunksSizedWhenTheyEnd) {
    struct Case {
        Endian endian;
        std::vector<uint8_t> expected;
    } cases[] = {
        {Endian::Little,
         {'R', 'I', 'F', 'F', 11, 0, 0, 0, 'a', 'b', 'c', 'd', 3, 0, 0, 0, 0x34, 0x12, 0xFF, 0}},
        {Endian::Big,
         {'R', 'I', 'F', 'F', 0, 0, 0, 11, 'a', 'b', 'c', 'd', 0, 0, 0, 3, 0x12, 0x34, 0xFF, 0}},
    };
    for (const Case& c : cases) {
        ByteWriter w(c.endian);
        const std::size_t outer = w.BeginChunk("RIFF");
        const std::size_t inner = w.BeginChunk("abcd");
        w.U16(0x1234);
        w.U8(0xFF);
        w.EndChunk(inner);
        w.EndChunk(outer);
        w.PadEven();
        EXPECT_EQ(w.Data(), c.expected);
    }
}

TEST(ByteWriter, FixedTextIsCutOrPadded) {
    ByteWriter w(Endian::Little);
    w.FixedText("abc", 5);
    w.FixedText("abcdef", 4);
    EXPECT_EQ(w.Data(), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0, 'a', 'b', 'c', 'd'}));
}

// A head whose data are written apart from it: the sizes count them, wrapping at 2^32 as the
// field does.
TEST(ByteWriter, ChunkSizesCountDataThatFollowApart) {
    ByteWriter w(Endian::Big);
    const std::size_t outer = w.BeginChunk("FORM");
    const std::size_t inner = w.BeginChunk("SSND");
    w.U32(0);
    w.EndChunk(inner, 0xFFFFFFFF);
    w.EndChunk(outer, 0xFFFFFFFF);
    EXPECT_EQ(w.Data(), (std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0, 0, 11, 'S', 'S',
                                              'N', 'D', 0,   0,   0, 3, 0, 0,  0,   0}));
}

TEST(ByteWriter, SamplesInEitherOrder) {
    const std::vector<int16_t> samples = {0x1234, -2};
    ByteWriter little(Endian::Little), big(Endian::Big);
    little.I16s(samples);
    big.I16s(samples);
    EXPECT_EQ(little.Data(), (std::vector<uint8_t>{0x34, 0x12, 0xFE, 0xFF}));
    EXPECT_EQ(big.Data(), (std::vector<uint8_t>{0x12, 0x34, 0xFF, 0xFE}));
}

}  // namespace
}  // namespace bh
