#include "seq/seq_bank.h"

#include <gtest/gtest.h>

#include "support/seq_builder.h"

namespace bh {
namespace {

using test::ByteVec;

ByteVec Compressed(std::vector<uint32_t> offsets, uint32_t division, std::size_t length) {
    test::Bytes b;
    b.Resize(length);
    for (std::size_t t = 0; t < offsets.size(); ++t) b.BE32(4 * t, offsets[t]);
    if (length >= 68) b.BE32(64, division);
    return b.data;
}

TEST(SeqBank, KindsOfEntries) {
    const struct {
        ByteVec head;
        uint32_t length;
        SeqKind kind;
    } cases[] = {
        {{}, 0, SeqKind::Empty},
        {{'M', 'T', 'h', 'd'}, 4, SeqKind::Midi},
        {{'M', 'T', 'h', 'd'}, 3, SeqKind::Unknown},
        {Compressed({68}, 96, 69), 69, SeqKind::Compressed},
        {Compressed({0, 0, 200}, 1, 68), 201, SeqKind::Compressed},  // the head is enough
        {Compressed({0, 0, 201}, 1, 68), 201, SeqKind::Unknown},     // at the entry's end
        {Compressed({67}, 96, 100), 100, SeqKind::Unknown},          // inside the header
        {Compressed({}, 96, 100), 100, SeqKind::Unknown},            // no track
        {Compressed({68}, 0, 100), 100, SeqKind::Unknown},           // division 0
        {Compressed({68}, 96, 67), 67, SeqKind::Unknown},            // shorter than a header
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SeqEntryKind(c.head, c.length), c.kind) << c.length;
    }
}

TEST(SeqBank, TheTableTheLengthAndEntriesOutsideTheFile) {
    ByteVec bank = test::BuildSeqBank({test::TinyMidiFile(), {}, ByteVec(70, 1)});
    EXPECT_EQ(SeqBankCount(bank), 3);
    const std::vector<SeqEntry> entries = ReadSeqTable(bank, 3);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Offset, 28);
    EXPECT_EQ(entries[0].Length, 34u);
    EXPECT_EQ(entries[1].Length, 0u);
    EXPECT_EQ(entries[2].Offset, 64);  // 28 + 34, padded to 4
    EXPECT_EQ(SeqBankLength(entries), 136u);
    EXPECT_EQ(SeqBankLength({{40, 1}}), 44u);

    SeqBank whole(bank);
    EXPECT_EQ(whole.Bytes(0).size(), 34u);
    EXPECT_TRUE(whole.Bytes(1).empty());
    ByteVec cut(bank.begin(), bank.begin() + 133);
    SeqBank shorter(cut);
    EXPECT_THROW(shorter.Bytes(2), SeqError);
    test::Bytes b{bank};
    b.BE32(4, 20);  // into the table
    EXPECT_THROW(SeqBank(b.data).Bytes(0), SeqError);
    b.BE32(4, 0xFFFFFFF0);
    EXPECT_THROW(SeqBank(b.data).Bytes(0), SeqError);

    for (ByteVec head : {ByteVec{'S', '1', 0, 0}, ByteVec{'S', '1', 0x04, 0x01},
                         ByteVec{'B', '1', 0, 1}, ByteVec{'S', '1', 0}}) {
        EXPECT_EQ(SeqBankCount(head), 0);
        EXPECT_THROW(SeqBank{head}, Error);
    }
    EXPECT_EQ(SeqBankCount(ByteVec{'S', '1', 0x04, 0x00}), 1024);
    EXPECT_THROW(SeqBank(ByteVec{'S', '1', 0, 2, 0, 0, 0, 0}), Error);  // the table is cut
}

}  // namespace
}  // namespace bh
