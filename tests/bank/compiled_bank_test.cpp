// The fixture compiler against the bank model: what it writes must read back as planned, or
// every exact-mode test built on it proves nothing.
#include <gtest/gtest.h>

#include "bank/model.h"
#include "export/decode.h"
#include "support/bank_compiler.h"

namespace bh {
namespace {

using namespace test;

TEST(BankCompiler, WritesEachSharedRecordOnceAndEndsWithTheBankRecord) {
    CompilerPlan plan = SimplePlan({.instruments = 6, .sounds = 2, .percussion = true});
    // A second bank that shares the first bank's second instrument.
    BankPlan second;
    second.instruments = {1, kNoRecord};
    plan.banks.push_back(second);
    const CompiledBank c = CompileBank(plan);

    const BankModel m = ReadBankModel(c.ctl);
    EXPECT_TRUE(m.problems.empty());
    ASSERT_EQ(m.banks.size(), 2u);
    // Four distinct instruments and the drums; 4 x 2 sounds and three drum sounds.
    EXPECT_EQ(m.instruments.size(), 5u);
    EXPECT_EQ(m.sounds.size(), 11u);
    EXPECT_EQ(m.envelopes.size(), 2u);
    EXPECT_EQ(m.keymaps.size(), 3u);
    EXPECT_EQ(m.waves.size(), plan.waves.size());
    EXPECT_EQ(m.banks[1].instruments[0], m.banks[0].instruments[1]);

    // The files end where the model's measure says, padded to 8; the last bank record and its
    // zero word are the file's last bytes before the padding.
    EXPECT_EQ(static_cast<int64_t>(c.ctl.size()), RoundUp8(m.ctlEnd));
    EXPECT_EQ(static_cast<int64_t>(c.tbl.size()), RoundUp8(m.tblEnd));
    EXPECT_EQ(m.ctlEnd, c.bankAt[1] + kBankHeadSize + 2 * kEntrySize + kEntrySize);
    for (int32_t base : c.waveBase) EXPECT_EQ(base % kTableAlign, 0);
}

TEST(BankCompiler, LoopStateIsTheDecodedFrameHoldingTheLoopStart) {
    const CompilerPlan plan = SimplePlan({.instruments = 2, .sounds = 2});
    const CompiledBank c = CompileBank(plan);
    const BankModel m = ReadBankModel(c.ctl);
    int loops = 0;
    for (const WaveNode& w : m.waves) {
        if (!w.loopState) continue;
        ++loops;
        ASSERT_TRUE(w.book);
        ASSERT_TRUE(w.loop);
        std::vector<int16_t> samples;
        const auto stretch = std::span(c.tbl).subspan(static_cast<std::size_t>(w.rec.Base),
                                                      static_cast<std::size_t>(w.rec.Len));
        ASSERT_TRUE(DecodeAdpcm(stretch, *w.book, samples).empty());
        const std::size_t first = w.loop->start / 16 * 16;
        for (std::size_t n = 0; n < 16; ++n) EXPECT_EQ((*w.loopState)[n], samples[first + n]);
    }
    EXPECT_EQ(loops, 2);
}

TEST(BankCompiler, PlacesSegmentsAtMultiplesOfSixteenInAnyByteOrder) {
    const CompiledBank c = CompileBank(SimplePlan({.instruments = 1}));
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE(mode);
        RomLayout rom(0x1004);
        const PlacedBank at = rom.AddBank(c, TablePlace::Before);
        EXPECT_EQ(at.tbl, 0x1010);
        EXPECT_EQ(at.ctl % kSegmentAlign, 0);
        EXPECT_GE(at.ctl, at.tbl + static_cast<int64_t>(c.tbl.size()));
        const ByteVec image = ToByteOrder(rom.Build(0, mode), mode);
        EXPECT_TRUE(std::equal(c.ctl.begin(), c.ctl.end(), image.begin() + at.ctl));
        EXPECT_TRUE(std::equal(c.tbl.begin(), c.tbl.end(), image.begin() + at.tbl));
    }
}

}  // namespace
}  // namespace bh
