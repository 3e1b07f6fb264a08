#include "bank/model.h"

#include <gtest/gtest.h>

#include "support/builders.h"

namespace bh {
namespace {

using test::Bytes;

// Two banks that share one instrument, a percussion instrument whose two sounds share one
// wave table, an ADPCM wave table with a book and a loop, and a few references that point
// nowhere. Offsets chosen by hand so that every expectation below can be read off them.
struct Fixture {
    Bytes b;
    Fixture() {
        b.BE16(0, 0x4231);
        b.BE16(2, 2);
        b.BE32(4, 0x100);  // bank 1
        b.BE32(8, 0x140);  // bank 2
        // Bank 1: slots {inst A, 0, out of the data}, percussion P.
        b.BE16(0x100, 3);
        b.BE32(0x104, 22050);
        b.BE32(0x108, 0x300);
        b.BE32(0x10C, 0x200);
        b.BE32(0x110, 0);
        b.BE32(0x114, 0x7FFFFFF0);
        // Bank 2: one slot, inst A again.
        b.BE16(0x140, 1);
        b.BE32(0x14C, 0x200);
        // Inst A: two sounds, the second entry 0.
        b.BE16(0x200 + 14, 2);
        b.BE32(0x210, 0x400);
        b.BE32(0x214, 0);
        // Inst P: two sounds sharing one wave table.
        b.BE16(0x300 + 14, 2);
        b.BE32(0x310, 0x440);
        b.BE32(0x314, 0x460);
        // Sound 0x400: envelope, keymap, ADPCM wave with book and loop.
        b.BE32(0x400, 0x500);
        b.BE32(0x404, 0x520);
        b.BE32(0x408, 0x600);
        // Sounds 0x440 and 0x460: no envelope, a keymap that lies past the data, shared wave.
        b.BE32(0x444, 0x7000);
        b.BE32(0x448, 0x640);
        b.BE32(0x464, 0x7000);
        b.BE32(0x468, 0x640);
        // Wave 0x600: ADPCM, Base 0x20, Len 0x90, loop 0x700, book 0x680 (order 2, 1 predictor).
        b.BE32(0x600, 0x20);
        b.BE32(0x604, 0x90);
        b.U8(0x608, kTypAdpcm);
        b.BE32(0x60C, 0x700);
        b.BE32(0x610, 0x680);
        b.BE32(0x680, 2);
        b.BE32(0x684, 1);
        b.BE16(0x688, 0xFFFF);  // first coefficient -1
        b.BE32(0x700, 16);
        b.BE32(0x704, 32);
        b.BE32(0x708, kEndlessLoop);
        b.BE16(0x70C, 0x1234);  // first sample of the loop state
        // Wave 0x640: raw 16-bit, Base 0x1000, Len 0x10.
        b.BE32(0x640, 0x1000);
        b.BE32(0x644, 0x10);
        b.U8(0x648, kTypRaw16);
        b.Resize(0x800);
    }
};

TEST(BankModel, ReadsEveryBankInstrumentAndSharedRecordOnce) {
    Fixture f;
    const BankModel m = ReadBankModel(f.b.data);
    ASSERT_EQ(m.banks.size(), 2u);
    EXPECT_EQ(m.banks[0].number, 1);
    EXPECT_EQ(m.banks[1].number, 2);
    EXPECT_EQ(m.banks[0].rec.SampleRate, 22050);
    // Inst A is shared by both banks, P is the percussion instrument: two instruments in all.
    ASSERT_EQ(m.instruments.size(), 2u);
    ASSERT_EQ(m.banks[0].instruments.size(), 3u);
    EXPECT_EQ(m.banks[0].instruments[0], m.banks[1].instruments[0]);
    EXPECT_EQ(m.banks[0].instruments[1], kNone);  // entry 0
    EXPECT_EQ(m.banks[0].instruments[2], kNone);  // outside the data
    ASSERT_NE(m.banks[0].percussion, kNone);

    const InstrumentNode* a = m.Instrument(m.banks[0].instruments[0]);
    ASSERT_EQ(a->sounds.size(), 2u);
    EXPECT_EQ(a->sounds[1], kNone);
    const SoundNode* s = m.SoundAt(a->sounds[0]);
    ASSERT_NE(s->envelope, kNone);
    ASSERT_NE(s->keymap, kNone);
    const WaveNode* w = m.Wave(s->wave);
    ASSERT_TRUE(w->book);
    EXPECT_EQ(w->book->order, 2);
    EXPECT_EQ(w->book->Coef(0, 0, 0), -1);
    ASSERT_TRUE(w->loop);
    EXPECT_EQ(w->loop->count, kEndlessLoop);
    ASSERT_TRUE(w->loopState);
    EXPECT_EQ((*w->loopState)[0], 0x1234);

    const InstrumentNode* p = m.Instrument(m.banks[0].percussion);
    const SoundNode* d1 = m.SoundAt(p->sounds[0]);
    const SoundNode* d2 = m.SoundAt(p->sounds[1]);
    EXPECT_EQ(d1->envelope, kNone);
    EXPECT_EQ(d1->keymap, kNone);  // past the data
    EXPECT_EQ(d1->wave, d2->wave);
    EXPECT_EQ(m.waves.size(), 2u);

    const std::vector<InstrumentSlot> slots = InstrumentSlots(m.banks[0]);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].dir, "Inst_1");
    EXPECT_EQ(slots[1].dir, "Perc");
    EXPECT_EQ(slots[1].slot, "P");
}

TEST(BankModel, MeasuresTheRecordsItReadAndNamesWhatItCouldNotFollow) {
    Fixture f;
    const BankModel m = ReadBankModel(f.b.data);
    // The loop record (12 + 32 bytes at 0x700) is the last record; the table's end is the raw
    // wave's Base + Len.
    EXPECT_EQ(m.ctlEnd, 0x700 + kAdpcmLoopSize);
    EXPECT_EQ(m.tblEnd, 0x1010);
    EXPECT_EQ(RoundUp8(m.ctlEnd), 0x730);
    // Every record once: header, 2 banks, 2 instruments, 3 sounds, 1 envelope, 1 keymap,
    // 2 waves, 1 book, 1 loop.
    EXPECT_EQ(m.spans.size(), 14u);
    // The instrument slot past the data, and the keymap both percussion sounds point at (the
    // second sound reuses the first's finding: one problem per offset and kind).
    ASSERT_EQ(m.problems.size(), 2u);
    EXPECT_EQ(m.problems[0].kind, RecordKind::Instrument);
    EXPECT_EQ(m.problems[0].offset, 0x7FFFFFF0);
    EXPECT_EQ(m.problems[1].kind, RecordKind::Keymap);
}

TEST(BankModel, BankRecordCountsItsTrailingZeroWord) {
    Bytes b;
    b.BE16(0, 0x4231);
    b.BE16(2, 1);
    b.BE32(4, 16);
    b.BE16(16, 1);  // one empty slot
    b.Resize(40);
    const BankModel m = ReadBankModel(b.data);
    EXPECT_EQ(m.ctlEnd, 16 + kBankHeadSize + 4 + 4);
    EXPECT_EQ(m.tblEnd, 0);
}

TEST(BankModel, HostileCountsAndOffsetsEndTheWalkSafely) {
    struct Case {
        const char* what;
        std::size_t size;
        void (*poke)(Bytes&);
        std::size_t banks;
    } cases[] = {
        {"empty data", 0, [](Bytes&) {}, 0},
        {"header cut short", 3, [](Bytes& b) { b.BE16(0, 0x4231); }, 0},
        {"65535 banks, array past the data", 64, [](Bytes& b) { b.BE16(2, 0xFFFF); }, 0},
        {"bank array whose count runs past the data", 64,
         [](Bytes& b) {
             b.BE16(2, 1);
             b.BE32(4, 16);
             b.BE16(16, 0xFFFF);
         },
         0},
        {"negative bank offset", 64,
         [](Bytes& b) {
             b.BE16(2, 1);
             b.BE32(4, 0x80000000);
         },
         0},
        {"instrument pointing at its own bank", 64,
         [](Bytes& b) {
             b.BE16(2, 1);
             b.BE32(4, 16);
             b.BE16(16, 1);
             b.BE32(28, 16);
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b;
        b.Resize(c.size);
        c.poke(b);
        b.Resize(c.size);
        const BankModel m = ReadBankModel(b.data);
        EXPECT_EQ(m.banks.size(), c.banks);
        EXPECT_LE(m.ctlEnd, static_cast<int64_t>(c.size));
    }
}

}  // namespace
}  // namespace bh
