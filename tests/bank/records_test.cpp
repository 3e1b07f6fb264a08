/*
 * Checks the big-endian reads, the record readers and two measures of a bank, MeasureBank and
 * MeasureExtent, on control images of 64000 bytes. A test pokes bytes into an Image, hands its
 * view to the code under test and compares the fields, or the two lengths that come back: where
 * the control data ends and where the table data ends. Build turns a Layout into an image with one
 * chain from bank to wavetable, so a case states only the values it changes. The last test takes
 * MeasureBank's result as the reference for MeasureExtent.
 */
#include "bank/records.h"

#include <gtest/gtest.h>

#include <climits>
#include <initializer_list>
#include <random>
#include <vector>

#include "support/builders.h"

namespace bh {
namespace {

// A control image poked together field by field; everything not poked is zero.
struct Image {
    CtlBytes bytes{};
    void U8(int64_t at, uint8_t v) {
        // The cast turns a negative offset into a huge one, so this one comparison drops pokes on
        // both sides of the image. Build relies on it for records placed outside.
        if (static_cast<uint64_t>(at) < bytes.size()) bytes.data()[at] = v;
    }
    // Goes through U8 byte by byte, so a value that straddles the end keeps the part inside:
    // 0xABCD at 63999 stores only 0xAB.
    void BE16(int64_t at, uint32_t v) {
        U8(at, static_cast<uint8_t>(v >> 8));
        U8(at + 1, static_cast<uint8_t>(v));
    }
    void BE32(int64_t at, uint32_t v) {
        BE16(at, v >> 16);
        BE16(at + 2, v & 0xFFFF);
    }
    void Run(int64_t at, std::initializer_list<uint8_t> run) {
        for (uint8_t v : run) U8(at++, v);
    }
    CtlView view() const { return CtlView(bytes); }
};

TEST(Records, ABankFileBeginsWith42And31) {
    const struct Case {
        std::vector<uint8_t> bytes;
        bool bank;
    } cases[] = {
        {{0x42, 0x31, 0x00, 0x01}, true}, {{0x42, 0x31}, true},        {{0x42}, false}, {{}, false},
        {{0x31, 0x42, 0, 1}, false},      {{0x80, 0x37, 0x12}, false},
    };
    // Two bytes are enough to decide, and their order counts: 31 42 is refused. The size printed
    // on failure tells which case it was.
    for (const Case& c : cases) EXPECT_EQ(IsBankFile(c.bytes), c.bank) << c.bytes.size();
    EXPECT_STREQ(kNotBankFileWarning, "warning: not a bank file (it does not begin with 42 31)");
}

TEST(Records, BigEndianReads) {
    Image img;
    img.Run(10, {0x01, 0x02});
    img.Run(20, {0xFF, 0xFF, 0xFF, 0xFE});
    img.Run(30, {0x00, 0x00, 0xAC, 0x44});
    img.Run(40, {0xFF, 0xFF});
    EXPECT_EQ(ReadBE16(img.view(), 10), 258);
    EXPECT_EQ(ReadBE32(img.view(), 20), -2);
    EXPECT_EQ(ReadBE32(img.view(), 30), 44100);
    EXPECT_EQ(ReadBE16(img.view(), 40), 65535);  // unsigned
}

// The offsets straddle both ends of the image. At -1 a 16-bit read joins the zero before the image
// with the 0x12 at 0 and gives 0x0012. At INT32_MAX the following bytes lie beyond what int32_t
// can hold, and they must still read as zero.
TEST(Records, BytesOutsideTheImageReadAsZeroOneByOne) {
    Image img;
    img.Run(0, {0x12, 0x34, 0x56});
    img.Run(63997, {0xAB, 0xCD, 0xEF});
    struct Case {
        int32_t offset;
        int32_t be16, be32;
    } cases[] = {
        {63999, 0xEF00, static_cast<int32_t>(0xEF000000u)},
        {63998, 0xCDEF, static_cast<int32_t>(0xCDEF0000u)},
        {63997, 0xABCD, static_cast<int32_t>(0xABCDEF00u)},
        {64000, 0, 0},
        {-1, 0x0012, 0x00123456},
        {-2, 0x0000, 0x00001234},
        {-4, 0, 0},
        {INT32_MAX, 0, 0},
        {INT32_MAX - 1, 0, 0},
        {INT32_MIN, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadBE16(img.view(), c.offset), c.be16) << c.offset;
        EXPECT_EQ(ReadBE32(img.view(), c.offset), c.be32) << c.offset;
    }
    EXPECT_EQ(ReadU8(img.view(), 63999), 0xEF);
    EXPECT_EQ(ReadU8(img.view(), -1), 0);
}

// Every field from its own bytes: byte k of the record holds 0x10 + k.
TEST(Records, ReadersTakeEachFieldFromItsPlace) {
    const int32_t at = 1001;  // odd on purpose: records need no alignment
    Image img;
    // Called again after a poke, because the readers share the same 64 bytes and a poke left over
    // from one record would show up in a field of the next.
    auto pattern = [&] {
        for (int k = 0; k < 64; ++k) img.U8(at + k, static_cast<uint8_t>(0x10 + k));
    };
    pattern();

    Sound s;
    ReadSound(img.view(), s, at);
    EXPECT_EQ(s.Envelope, 0x10111213);
    EXPECT_EQ(s.KeyMap, 0x14151617);
    EXPECT_EQ(s.Wavetable, 0x18191A1B);
    EXPECT_EQ(s.SamplePan, 0x1C);
    EXPECT_EQ(s.SampleVolume, 0x1D);
    EXPECT_EQ(s.Flags, 0x1E);

    WaveTable w;
    ReadWaveTable(img.view(), w, at);
    EXPECT_EQ(w.Base, 0x10111213);
    EXPECT_EQ(w.Len, 0x14151617);
    EXPECT_EQ(w.Typ, 0x18);
    EXPECT_EQ(w.Flags, 0x19);
    // Loop starts at byte 12 (0x1C): bytes 10 and 11, after Flags, belong to no field checked
    // here.
    EXPECT_EQ(w.Loop, 0x1C1D1E1F);
    EXPECT_EQ(w.Book, 0x20212223);
    EXPECT_EQ(w.Loop2, 0x24252627);

    Envelope e;
    ReadEnvelope(img.view(), e, at);
    EXPECT_EQ(e.AttackTime, 0x10111213);
    EXPECT_EQ(e.DecayTime, 0x14151617);
    EXPECT_EQ(e.ReleaseTime, 0x18191A1B);
    EXPECT_EQ(e.AttackVolume, 0x1C);
    EXPECT_EQ(e.DecayVolume, 0x1D);

    // Byte 5 is 0xFD, which is 253 unsigned and -3 signed, so the check on Detune can tell the two
    // readings apart.
    img.U8(at + 5, 0xFD);
    Keymap k;
    ReadKeymap(img.view(), k, at);
    EXPECT_EQ(k.VelocityMin, 0x10);
    EXPECT_EQ(k.VelocityMax, 0x11);
    EXPECT_EQ(k.KeyMin, 0x12);
    EXPECT_EQ(k.KeyMax, 0x13);
    EXPECT_EQ(k.KeyBase, 0x14);
    EXPECT_EQ(k.Detune, -3);  // the one signed byte

    // Without this the 0xFD poked for the keymap would still be in byte 5, where the instrument
    // has its TremRate.
    pattern();
    // The pattern alone would give a SoundCount of 0x1E1F, or 7711. Entries count from 1:
    // SoundArray[1] sits at byte 16, hence 0x20212223 below.
    img.BE16(at + 14, 2);  // SoundCount
    Instrument inst;
    ReadInstrument(img.view(), inst, at);
    // Listed in the order of their bytes in the record, so that index n must hold 0x10 + n.
    const uint8_t bytes[] = {inst.Volume,   inst.Pan,      inst.Spare,     inst.Flags,
                             inst.TremType, inst.TremRate, inst.TremDepth, inst.TremDelay,
                             inst.VibType,  inst.VibRate,  inst.VibDepth,  inst.VibDelay};
    for (int n = 0; n < 12; ++n) EXPECT_EQ(bytes[n], 0x10 + n) << "byte " << n;
    EXPECT_EQ(inst.BendRange, 0x1C1D);
    EXPECT_EQ(inst.SoundCount, 2);
    EXPECT_EQ(inst.SoundArray[1], 0x20212223);
    EXPECT_EQ(inst.SoundArray[2], 0x24252627);

    // The SoundCount poked at bytes 14 and 15 overlaps the bank's InstArray[1] at bytes 12 to 15,
    // so the pattern has to be restored first.
    pattern();
    img.BE16(at, 2);  // InstCount
    Bank bank;
    ReadBank(img.view(), bank, at);
    EXPECT_EQ(bank.InstCount, 2);
    EXPECT_EQ(bank.Flags, 0x12);
    EXPECT_EQ(bank.Pad, 0x13);
    EXPECT_EQ(bank.SampleRate, 0x14151617);
    EXPECT_EQ(bank.Percussion, 0x18191A1B);
    EXPECT_EQ(bank.InstArray[1], 0x1C1D1E1F);
    EXPECT_EQ(bank.InstArray[2], 0x20212223);

    // The second bank offset is 0x80000000. The reader stores it as it stands, as INT32_MIN, and
    // does not reject it.
    img.Run(0, {0x42, 0x31, 0x00, 0x02, 0, 0, 0, 16, 0x80, 0, 0, 0});
    BankFile file;
    ReadBankFile(img.view(), file, 0);
    EXPECT_EQ(file.Revision, 0x4231);
    EXPECT_EQ(file.BankCount, 2);
    EXPECT_EQ(file.BankArray[1], 16);
    EXPECT_EQ(file.BankArray[2], INT32_MIN);
}

// Reads two instruments into the same record, first ten sounds, then three. Entries 1 to 3 become
// 2001 to 2003, while 4 to 10 keep 1004 to 1010 from the first read. A reader that cleared the
// array first would fail here.
TEST(Records, EntriesPastTheCountKeepTheirValues) {
    Image img;
    img.BE16(100 + 14, 10);
    for (int j = 1; j <= 10; ++j) img.BE32(100 + 12 + 4 * j, static_cast<uint32_t>(1000 + j));
    img.BE16(200 + 14, 3);
    for (int j = 1; j <= 3; ++j) img.BE32(200 + 12 + 4 * j, static_cast<uint32_t>(2000 + j));

    Instrument inst;
    ReadInstrument(img.view(), inst, 100);
    ReadInstrument(img.view(), inst, 200);
    EXPECT_EQ(inst.SoundCount, 3);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(inst.SoundArray[j], 2000 + j);
    for (int j = 4; j <= 10; ++j) EXPECT_EQ(inst.SoundArray[j], 1000 + j);
    EXPECT_EQ(inst.SoundArray[11], 0);

    // BankCount 0 writes no entry at all.
    BankFile file;
    // A value that differs from the 16 lying at the entry's place in the image, so that a write
    // would be noticed.
    file.BankArray[1] = 777;
    img.Run(0, {0x42, 0x31, 0, 0, 0, 0, 0, 16});
    ReadBankFile(img.view(), file, 0);
    EXPECT_EQ(file.BankCount, 0);
    EXPECT_EQ(file.BankArray[1], 777);
}

// A record with a canary right behind it: a reader that wrote past its array would hit it.
template <typename Rec>
struct Guarded {
    Rec rec;
    // Holds no defined value until the test fills it, so the fill must come before the readers
    // run.
    uint32_t canary[64];
};

TEST(Records, CountsAbove128KeepTheValueButFillOnly128Entries) {
    Image img;
    // Each word holds its own offset, so an entry's value tells where it was read from. Entry 128
    // of the bank at 1000 comes from 1008 + 512 = 1520 and must equal that.
    for (int64_t at = 0; at < kCtlImageSize; at += 4) img.BE32(at, static_cast<uint32_t>(at));
    img.BE16(2, 300);       // BankCount at 0
    img.BE16(1000, 65535);  // InstCount of a bank at 1000
    img.BE16(3014, 129);    // SoundCount of an instrument at 3000

    Guarded<BankFile> file;
    Guarded<Bank> bank;
    Guarded<Instrument> inst;
    for (auto* c : {file.canary, bank.canary, inst.canary}) std::fill(c, c + 64, 0xC0FFEEu);
    ReadBankFile(img.view(), file.rec, 0);
    ReadBank(img.view(), bank.rec, 1000);
    ReadInstrument(img.view(), inst.rec, 3000);

    EXPECT_EQ(file.rec.BankCount, 300);
    EXPECT_EQ(bank.rec.InstCount, 65535);
    EXPECT_EQ(inst.rec.SoundCount, 129);
    EXPECT_EQ(file.rec.BankArray[128], 4 * 128);
    EXPECT_EQ(bank.rec.InstArray[128], 1008 + 4 * 128);
    EXPECT_EQ(inst.rec.SoundArray[128], 3012 + 4 * 128);
    // EntriesUsed caps the count used for walking at 128, while the records keep the count as
    // read.
    EXPECT_EQ(EntriesUsed(300), 128);
    EXPECT_EQ(EntriesUsed(128), 128);
    EXPECT_EQ(EntriesUsed(3), 3);
    for (auto* c : {file.canary, bank.canary, inst.canary}) {
        for (int k = 0; k < 64; ++k) ASSERT_EQ(c[k], 0xC0FFEEu) << "written past the array";
    }
}

// One instrument with one sound; each record at its own offset, outside offsets not poked.
struct Layout {
    // With these defaults the instrument ends furthest, at 100 + 532 = 632, ahead of the bank (16
    // + 528 = 544) and the wavetable (500 + 28 = 528). That is why 632 comes back in so many cases
    // below.
    int32_t bank = 16, inst = 100, sound = 200, env = 300, key = 400, wave = 500;
    int32_t base = 0, len = 0;
};

// Offsets are widened to 64 bits before adding, so that one near INT32_MAX cannot overflow. The
// envelope and keymap bytes stay zero, since only their offsets matter to the lengths.
Image Build(const Layout& l) {
    Image img;
    img.Run(0, {0x42, 0x31, 0x00, 0x01});
    img.BE32(4, static_cast<uint32_t>(l.bank));
    img.BE16(l.bank, 1);
    img.BE32(int64_t{l.bank} + 12, static_cast<uint32_t>(l.inst));
    img.BE16(int64_t{l.inst} + 14, 1);
    img.BE32(int64_t{l.inst} + 16, static_cast<uint32_t>(l.sound));
    img.BE32(l.sound, static_cast<uint32_t>(l.env));
    img.BE32(int64_t{l.sound} + 4, static_cast<uint32_t>(l.key));
    img.BE32(int64_t{l.sound} + 8, static_cast<uint32_t>(l.wave));
    // A wavetable at 0 would write its Base over 42 31 and BankCount, and its Len over
    // BankArray[1], which breaks the chain the case wants to walk.
    if (l.wave != 0) {
        img.BE32(l.wave, static_cast<uint32_t>(l.base));
        img.BE32(int64_t{l.wave} + 4, static_cast<uint32_t>(l.len));
    }
    return img;
}

TEST(MeasureBank, FixedAmountsPerRecordKind) {
    Image bare;
    bare.Run(0, {0x42, 0x31, 0x00, 0x01, 0, 0, 0, 16});
    Records rec;
    // Start at -1 to show that MeasureBank sets both results itself. The cases below depend on
    // that too, as they reuse the two variables without resetting them.
    int32_t ctl = -1, tbl = -1;
    MeasureBank(bare.view(), rec, ctl, tbl);
    EXPECT_EQ(ctl, 544);  // 16 + 528, whatever the bank's size in the file
    EXPECT_EQ(tbl, 0);

    // Adding the wavetable's 28 bytes gives 0x8000000C, which is negative as int32_t and so raises
    // nothing.
    const int32_t far = 0x7FFFFFF0;
    struct Case {
        const char* what;
        Layout layout;
        int32_t ctl, tbl;
    } cases[] = {
        {"instrument furthest", {.inst = 2000, .base = 0x100, .len = 0x50}, 2532, 0x150},
        {"sound furthest", {.sound = 3000}, 3016, 0},
        {"envelope furthest", {.env = 4000}, 4016, 0},
        {"keymap furthest", {.key = 5000}, 5006, 0},
        {"wavetable furthest", {.wave = 6000, .base = 7, .len = 9}, 6028, 16},
        {"bank furthest", {.bank = 8000}, 8528, 0},
        {"zero envelope adds nothing", {.env = 0}, 632, 0},
        {"zero keymap reads the header, adds nothing", {.key = 0}, 632, 0},
        // Base and Len come from the header: "B1", BankCount 1, then BankArray[1].
        {"zero wavetable reads the header", {.wave = 0}, 632, 0x42310001 + 16},
        {"sum wraps negative: no raise", {.base = 0x7FFFFFFF, .len = 1}, 632, 0},
        {"sum at the top", {.base = 0x7FFFFFF0, .len = 0xF}, 632, INT32_MAX},
        {"negative base", {.base = -16, .len = 32}, 632, 16},
        {"wavetable offset wraps: no raise", {.wave = far}, 632, 0},
        {"instrument outside the image", {.inst = 0x10000}, 0x10214, 0},
        {"keymap ends at the image end", {.key = 63994}, 64000, 0},
        {"wavetable straddles the image end",
         {.wave = 63990, .base = 0x10, .len = 0x20},
         64018,
         0x30},
    };
    // A record's end counts even when its bytes lie outside the image: the instrument at 0x10000
    // reads as zeros, yet ctl becomes 0x10000 + 532 = 0x10214.
    for (const Case& c : cases) {
        Image img = Build(c.layout);
        Records r;
        MeasureBank(img.view(), r, ctl, tbl);
        EXPECT_EQ(ctl, c.ctl) << c.what;
        EXPECT_EQ(tbl, c.tbl) << c.what;
    }
}

TEST(MeasureBank, ZeroEntriesAreSkipped) {
    Image img;
    img.Run(0, {0x42, 0x31, 0x00, 0x01});
    img.BE32(4, 1000);
    // Were slot 0 read as an instrument, its SoundCount (bytes 14-15) and SoundArray[1]
    // (bytes 16-19) would lead to a sound at 20480; were it read as a sound, its Envelope
    // would be "B1" and BankCount.
    img.BE16(14, 1);
    img.BE32(16, 20480);
    img.BE16(1000, 2);
    // The zero entry comes before the used one, here and in the instrument at 1100, so a walk that
    // stopped at the first zero instead of skipping it would miss the rest.
    img.BE32(1012, 0);
    img.BE32(1016, 1100);
    img.BE16(1114, 2);
    img.BE32(1116, 0);
    img.BE32(1120, 1200);
    img.BE32(1200, 0);
    img.BE32(1204, 1300);
    img.BE32(1208, 1400);
    img.BE32(1400, 0x40);
    img.BE32(1404, 0x20);
    Records rec;
    int32_t ctl = 0, tbl = 0;
    MeasureBank(img.view(), rec, ctl, tbl);
    EXPECT_EQ(ctl, 1632);  // the instrument at 1100 + 532
    EXPECT_EQ(tbl, 0x60);
}

TEST(MeasureBank, UsesAtMost128Entries) {
    Image img;
    img.Run(0, {0x42, 0x31, 0x00, 0x01, 0, 0, 0, 16});
    img.BE16(16, 129);
    // Followed, this entry would raise ctl to 30000 + 532 = 30532 instead of the bank's own 16 +
    // 528 = 544.
    img.BE32(24 + 4 * 129, 30000);  // where entry 129 would lie
    Records rec;
    int32_t ctl = 0, tbl = 0;
    MeasureBank(img.view(), rec, ctl, tbl);
    EXPECT_EQ(ctl, 544);
    EXPECT_EQ(rec.bank.InstCount, 129);
}

TEST(MeasureBank, OverwritesTheCurrentRecords) {
    test::BuiltBank built = test::BuildBank(test::DemoBankSpec());
    Image img;
    // std::copy checks no bounds, so the built control data must fit into the image. What lies
    // behind it stays zero.
    std::copy(built.ctl.begin(), built.ctl.end(), img.bytes.begin());
    Records rec;
    rec.sound.SamplePan = 1;
    int32_t ctl = 0, tbl = 0;
    MeasureBank(img.view(), rec, ctl, tbl);
    EXPECT_EQ(ctl, static_cast<int32_t>(built.ctl.size()));
    EXPECT_EQ(tbl, static_cast<int32_t>(built.tbl.size()));
    EXPECT_EQ(rec.bankFile.BankArray[1], 16);
    EXPECT_EQ(rec.bank.InstCount, 3);
    // The last instrument walked is the third, with its one sound of 100 bytes.
    EXPECT_EQ(rec.instrument.SoundCount, 1);
    EXPECT_EQ(rec.waveTable.Len, 100);
    EXPECT_EQ(rec.sound.SamplePan, 64);
}

// The search's measure against the walk, over control data whose offsets point into itself:
// words that are mostly small offsets, zeros and a few beyond the image or below zero, so that
// arrays name records, name them again, and straddle the image's end.
TEST(MeasureExtent, GivesTheLengthsOfMeasureBank) {
    std::vector<Image> images;
    // The offset decides what the bank record begins with. At 0x80 it begins with 42 31, so
    // InstCount is 16945 and the entries alternate between 0x80 and 0x42310001. At 0x84 it begins
    // with the offset word, and InstCount is 0. At 63990 the record runs over the end.
    for (uint32_t bankAt : {0x80u, 0x84u, 0x10u, 0x7FF8u, 63990u}) {
        Image dense;  // "B1", one bank at bankAt, repeated every 8 bytes
        for (int64_t at = 0; at < kCtlImageSize; at += 8) {
            dense.Run(at, {0x42, 0x31, 0x00, 0x01});
            dense.BE32(at + 4, bankAt);
        }
        images.push_back(dense);
    }
    Image built;
    test::BuiltBank demo = test::BuildBank(test::DemoBankSpec());
    std::copy(demo.ctl.begin(), demo.ctl.end(), built.bytes.begin());
    images.push_back(built);
    // The fixed seed makes a build produce the same images on each run, so the image number in a
    // failure message can be followed up.
    std::mt19937 rng(17);
    for (int k = 0; k < 300; ++k) {
        Image img;
        // One image in three spreads its offsets over the whole image. The others keep them below
        // 600 to 4599, where records overlap far more often.
        const uint32_t span = k % 3 == 0 ? 64000 : 600 + rng() % 4000;
        for (int64_t at = 0; at + 4 <= kCtlImageSize; at += 4) {
            const uint32_t r = rng() % 16;
            // Of 16 draws, six give an offset below span, four a zero, two a count up to 128 in
            // the high half, one a value from -16 to -1, one an offset around the image's end, and
            // two an arbitrary word.
            const uint32_t word = r < 6    ? rng() % span
                                  : r < 10 ? 0
                                  : r < 12 ? (rng() % 129) << 16 | rng() % span
                                  : r < 13 ? 0xFFFFFFF0u + rng() % 16
                                  : r < 14 ? 63990 + rng() % 20
                                           : static_cast<uint32_t>(rng());
            img.BE32(at, word);
        }
        // Keeps BankCount at 1 or 2, where the random word at 0 could leave it at zero and the
        // walk with nothing to do.
        img.BE16(2, 1 + rng() % 2);
        images.push_back(img);
    }
    std::size_t withSounds = 0;
    for (std::size_t k = 0; k < images.size(); ++k) {
        Records rec;
        int32_t ctl = 0, tbl = 0, extentCtl = -1, extentTbl = -1;
        MeasureBank(images[k].view(), rec, ctl, tbl);
        MeasureExtent(images[k].view(), extentCtl, extentTbl);
        EXPECT_EQ(extentCtl, ctl) << "image " << k;
        EXPECT_EQ(extentTbl, tbl) << "image " << k;
        // Counts an image when its table length is not zero, which takes a sound whose wavetable
        // has a positive Base + Len. With 306 images, more than 76 must qualify.
        withSounds += tbl != 0;
    }
    // The images must exercise what they are meant to: many of them walk sounds.
    EXPECT_GT(withSounds, images.size() / 4);
}

}  // namespace
}  // namespace bh
