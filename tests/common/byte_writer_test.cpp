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

}  // namespace
}  // namespace bh
