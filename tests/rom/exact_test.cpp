// The exact search over images laid out as ROMs lay out compiled banks: every line measured
// record by record, every table found where it lies, and every rip the very files the image was
// built from.
#include "rom/exact.h"

#include <gtest/gtest.h>

#include "bank/extent.h"
#include "common/error.h"
#include "rom/rip.h"
#include "rom/search.h"
#include "support/bank_compiler.h"

namespace bh {
namespace {

using namespace test;

enum class Where { After, Before, Far, FarBefore };

struct Scenario {
    const char* what;
    SimpleBank bank;
    Where where;
    TableEvidence evidence;  // what the locator must say
    bool located = true;     // false: the line's table offset is the assumed one, not the real
};

const Scenario kScenarios[] = {
    {"1 instrument, looped, table after", {.instruments = 1}, Where::After, TableEvidence::Proven},
    {"1 instrument, no loops, table before",
     {.instruments = 1, .loops = false},
     Where::Before,
     TableEvidence::Plausible},
    {"128 instruments and percussion, table before",
     {.instruments = 128, .sounds = 2, .percussion = true},
     Where::Before,
     TableEvidence::Proven},
    // Nothing proves a far place, and none next to the control data fits: a guess.
    {"128 instruments, no loops, table far off",
     {.instruments = 128, .loops = false},
     Where::Far,
     TableEvidence::Distant},
    {"3 instruments and percussion, table far off",
     {.instruments = 3, .sounds = 3, .percussion = true, .seed = 7},
     Where::Far,
     TableEvidence::Proven},
    {"1 instrument and percussion, table far before",
     {.instruments = 1, .sounds = 2, .percussion = true, .seed = 3},
     Where::FarBefore,
     TableEvidence::Proven},
    {"two frames of sound without loops, table far off",
     {.instruments = 1, .loops = false, .waveSamples = 32},
     Where::Far,
     TableEvidence::Assumed,
     false},
    {"raw sounds only, table after",
     {.instruments = 2, .raw = true},
     Where::After,
     TableEvidence::Assumed},
    {"raw sounds only, table before",
     {.instruments = 2, .raw = true},
     Where::Before,
     TableEvidence::Assumed,
     false},
};

struct Built {
    CompiledBank bank;
    PlacedBank at;
    ByteVec image;
};

Built Build(const SimpleBank& plan, Where where, int mode) {
    Built b;
    b.bank = CompileBank(SimplePlan(plan));
    RomLayout rom(0x2000);
    if (where == Where::Far) {
        b.at.ctl = rom.Add(b.bank.ctl);
        rom.Skip(0x30000);
        b.at.tbl = rom.Add(b.bank.tbl);
    } else if (where == Where::FarBefore) {
        b.at.tbl = rom.Add(b.bank.tbl);
        rom.Skip(0x20000);
        b.at.ctl = rom.Add(b.bank.ctl);
    } else {
        b.at = rom.AddBank(b.bank, where == Where::After ? TablePlace::After : TablePlace::Before);
    }
    // Another file behind the bank, as ROMs go on with other data.
    rom.Add(ByteVec(300, 0x5A));
    b.image = rom.Build(0, mode);
    return b;
}

std::vector<std::string> SearchExact(const std::string& path, int32_t& byteOrderMode) {
    std::vector<std::string> lines;
    SearchImageExact(
        path, [&](const std::string& line) { lines.push_back(line); }, &byteOrderMode);
    return lines;
}

TEST(ExactSearch, FindsEveryTableAndRipsTheFilesTheImageWasBuiltFrom) {
    TempDir dir;
    for (const Scenario& s : kScenarios) {
        for (int mode = 1; mode <= 4; ++mode) {
            SCOPED_TRACE(std::string(s.what) + ", byte order " + std::to_string(mode));
            const Built b = Build(s.bank, s.where, mode);
            const std::string path = dir / "image.v64";
            WriteFile(path, b.image);

            int32_t byteOrderMode = -1;
            const std::vector<std::string> lines = SearchExact(path, byteOrderMode);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(byteOrderMode, mode);
            ExactBank expected;
            expected.offset = b.at.ctl;
            expected.extent = {static_cast<int64_t>(b.bank.ctl.size()),
                               static_cast<int64_t>(b.bank.tbl.size())};
            // Not located, the table is taken to be in the segment after the control data's.
            const int64_t next =
                (b.at.ctl + static_cast<int64_t>(b.bank.ctl.size()) + 15) / 16 * 16;
            expected.table = {s.located ? b.at.tbl : next, s.evidence};
            EXPECT_EQ(lines[0], ExactBankLine(expected));
            if (!s.located) continue;

            const FoundBank found = ReadFoundBankLine(lines[0]);
            CopyRomStretch(path, dir / "bank.ctl", found.Offset, found.CtlLength, mode);
            CopyRomStretch(path, dir / "bank.tbl", TableOffset(found), found.TblLength, mode);
            EXPECT_EQ(ReadFile(dir / "bank.ctl"), b.bank.ctl);
            EXPECT_EQ(ReadFile(dir / "bank.tbl"), b.bank.tbl);
        }
    }
}

TEST(ExactSearch, LineFormatAndItsReader) {
    ExactBank bank;
    bank.offset = 0x1230;
    bank.extent = {0x1A28, 0x2B400};
    bank.table = {0x20000, TableEvidence::Proven};
    EXPECT_EQ(ExactBankLine(bank),
              "Found : $00001230  Ctl : $1A28  Tbl : $02B400  Table at : $00020000");
    bank.extent.ctlLength = 0x11A28;  // wider fields move the rest right
    bank.table.evidence = TableEvidence::Assumed;
    const std::string line = ExactBankLine(bank);
    EXPECT_EQ(line,
              "Found : $00001230  Ctl : $11A28  Tbl : $02B400  Table at : $00020000 (assumed)");
    const FoundBank read = ReadFoundBankLine(line);
    EXPECT_EQ(read.Offset, 0x1230);
    EXPECT_EQ(read.CtlLength, 0x11A28);
    EXPECT_EQ(read.TblLength, 0x2B400);
    EXPECT_TRUE(read.TableAt.has_value());
    EXPECT_EQ(TableOffset(read), 0x20000);
    // The search's own lines keep their meaning: the table behind the control stretch.
    const FoundBank plain = ReadFoundBankLine(FoundBankLine(0x100, 0x20, 0x30));
    EXPECT_FALSE(plain.TableAt.has_value());
    EXPECT_EQ(TableOffset(plain), 0x120);
    EXPECT_THROW(ReadFoundBankLine(line.substr(0, line.size() - 3)), Error);
}

TEST(ExactSearch, ListsTheSameBanksAsTheSearch) {
    const CompiledBank one = CompileBank(SimplePlan({.instruments = 2, .percussion = true}));
    const CompiledBank raw = CompileBank(SimplePlan({.instruments = 1, .raw = true}));
    CompilerPlan twoBanks = SimplePlan({.instruments = 1});
    twoBanks.banks.push_back(twoBanks.banks[0]);
    const CompiledBank two = CompileBank(twoBanks);
    RomLayout rom(0x1000);
    rom.AddBank(one, TablePlace::Before);
    rom.AddBank(raw, TablePlace::After);
    rom.AddBank(two, TablePlace::After);  // two banks: neither search lists it
    // A candidate whose bank lies past the 64000 bytes the search loads.
    rom.Add({0x42, 0x31, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    // The search's own builder, with its fixed layout.
    rom.Add(BuildBank(DemoBankSpec()).Stretch());
    TempDir dir;
    const std::string path = dir / "image.v64";
    WriteFile(path, rom.Build(0, 3));

    Session plain;
    int32_t plainMode = -1;
    std::vector<std::string> lines;
    SearchImage(
        plain, path, [&](const std::string& line) { lines.push_back(line); }, &plainMode);
    int32_t exactMode = -2;
    const std::vector<std::string> exactLines = SearchExact(path, exactMode);
    ASSERT_EQ(exactLines.size(), 3u);
    ASSERT_EQ(lines.size(), exactLines.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        EXPECT_EQ(ReadFoundBankLine(lines[k]).Offset, ReadFoundBankLine(exactLines[k]).Offset);
    }
    EXPECT_EQ(exactMode, plainMode);

    // Without banks, the one line of the search.
    WriteFile(path, RomLayout().Build(0x800, 2));
    EXPECT_EQ(SearchExact(path, exactMode), std::vector<std::string>{kNoBankFound});
}

// A looped bank whose table lies far off, with a copy of the table's first frames right
// behind the control data, where a table would usually be.
TEST(ExactSearch, DecoyOfTheFirstFramesDoesNotFoolTheLocator) {
    for (bool loops : {true, false}) {
        SCOPED_TRACE(loops ? "loop proof" : "plausibility");
        const CompiledBank bank =
            CompileBank(SimplePlan({.instruments = 2, .sounds = 2, .loops = loops}));
        RomLayout rom(0x1000);
        const int64_t ctl = rom.Add(bank.ctl);
        const ByteVec decoy(bank.tbl.begin(), bank.tbl.begin() + bank.waveLen[0] / 2);
        rom.Add(decoy);
        rom.Skip(0x8000);
        const int64_t tbl = rom.Add(bank.tbl);
        const ByteVec image = rom.Build(0, 1);

        const BankModel model =
            ReadBankModel(ByteView(image).subspan(static_cast<std::size_t>(ctl)));
        const TableLocation at =
            LocateTable(image, model, ctl, static_cast<int64_t>(bank.ctl.size()));
        EXPECT_EQ(at.offset, tbl);
        EXPECT_EQ(at.evidence, loops ? TableEvidence::Proven : TableEvidence::Distant);
    }
}

// A one-sound bank whose table is almost silent (one frame of sound, the rest zeros, no loop)
// lies right before its control data; another bank's table, full of sound, lies 4 KB away.
// The adjacent place, where every header fits, wins over any place farther away.
TEST(ExactSearch, AnAlmostSilentTableRightBeforeItsControlDataIsTaken) {
    CompilerPlan quiet = SimplePlan({.instruments = 1, .loops = false});
    std::vector<int16_t> samples = Tone(16, 20, 12000, 5);
    samples.resize(63 * 16, 0);
    quiet.waves.at(0).samples = samples;
    const CompiledBank silent = CompileBank(quiet);
    const CompiledBank loud =
        CompileBank(SimplePlan({.instruments = 4, .sounds = 2, .loops = false, .seed = 9}));
    int32_t sounding = 0;
    for (int32_t f = 0; f * 9 < silent.waveLen[0]; ++f) sounding += silent.tbl[9 * f] != 0;
    ASSERT_LE(sounding, 3);

    RomLayout rom(0x1000);
    const PlacedBank other = rom.AddBank(loud, TablePlace::After);
    rom.Skip(0x1000 - loud.tbl.size() % 16);
    const PlacedBank at = rom.AddBank(silent, TablePlace::Before);
    ASSERT_LT(at.tbl - (other.tbl + static_cast<int64_t>(loud.tbl.size())), 0x1100);
    for (int mode : {1, 2, 4}) {
        SCOPED_TRACE("byte order " + std::to_string(mode));
        TempDir dir;
        const std::string path = dir / "image.v64";
        WriteFile(path, rom.Build(0, mode));
        std::vector<ExactBank> banks;
        FindBanksExact(path, mode, [&](const ExactBank& b) { banks.push_back(b); });
        ASSERT_EQ(banks.size(), 2u);
        EXPECT_EQ(banks[1].offset, at.ctl);
        EXPECT_EQ(banks[1].table.offset, at.tbl);
        EXPECT_EQ(banks[1].table.evidence, TableEvidence::Plausible);
        const FoundBank found = ReadFoundBankLine(ExactBankLine(banks[1]));
        CopyRomStretch(path, dir / "bank.tbl", TableOffset(found), found.TblLength, mode);
        EXPECT_EQ(ReadFile(dir / "bank.tbl"), silent.tbl);
    }
}

// The search over the file, mapped or read, in windows small enough that banks and tables lie
// across their seams, lists what the search over the whole image in memory lists.
TEST(ExactSearch, ReadingInStretchesGivesWhatTheWholeImageGives) {
    RomLayout rom(0x2000);
    const CompiledBank looped = CompileBank(SimplePlan({.instruments = 3, .sounds = 2}));
    const CompiledBank plain = CompileBank(SimplePlan({.instruments = 2, .loops = false}));
    const CompiledBank raw = CompileBank(SimplePlan({.instruments = 1, .raw = true}));
    rom.AddBank(looped, TablePlace::After);
    const int64_t farCtl = rom.Add(plain.ctl);
    (void)farCtl;
    rom.Skip(0x9000);
    rom.AddBank(raw, TablePlace::Before);
    rom.Skip(0x5123);
    rom.Add(plain.tbl);
    const int64_t farLooped = rom.Add(looped.ctl);
    (void)farLooped;
    rom.Skip(0x3000);
    rom.AddBank(plain, TablePlace::Before);
    TempDir dir;
    const std::string path = dir / "image.v64";
    auto lines = [](auto search) {
        std::vector<std::string> out;
        search([&](const ExactBank& b) {
            out.push_back(ExactBankLine(b) + " " +
                          std::to_string(static_cast<int>(b.table.evidence)) + " " + b.tableReason);
        });
        return out;
    };
    for (int mode : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE("byte order " + std::to_string(mode));
        WriteFile(path, rom.Build(0x30001, mode));
        const std::vector<uint8_t> whole = ReadWholeImage(path, mode);
        const std::vector<std::string> expected =
            lines([&](const auto& sink) { return FindBanksExact(ByteView(whole), sink); });
        ASSERT_EQ(expected.size(), 5u);
        for (bool map : {true, false}) {
            for (int64_t window : {16, 4096, 0x10010, 1 << 23}) {
                SCOPED_TRACE(std::string(map ? "mapped" : "read") + ", window " +
                             std::to_string(window));
                const ExactReading reading{.window = window, .map = map};
                EXPECT_EQ(lines([&](const auto& sink) {
                              return FindBanksExact(path, mode, sink, reading);
                          }),
                          expected);
            }
        }
    }
}

TEST(ExactSearch, ControlDataPastTheSearchWindowMeasuresRight) {
    // The bank near the start, its one instrument and the records under it 70000 bytes on.
    Bytes ctl;
    ctl.BE16(0, 0x4231);
    ctl.BE16(2, 1);
    ctl.BE32(4, 16);
    ctl.BE16(16, 1);
    ctl.BE32(28, 70000);
    ctl.BE16(70000 + 14, 1);
    ctl.BE32(70016, 70024);
    ctl.BE32(70024 + 8, 70040);  // the sound's wave table
    ctl.BE32(70040, 0);          // Base
    ctl.BE32(70044, 90);         // Len
    ctl.U8(70048, kTypRaw16);    // the record ends at 70060
    ctl.Resize(70064);
    RomLayout rom(0x1000);
    const int64_t at = rom.Add(ctl.data);
    TempDir dir;
    WriteFile(dir / "image.v64", rom.Build(0, 2));
    int32_t byteOrderMode = -1;
    const std::vector<std::string> lines = SearchExact(dir / "image.v64", byteOrderMode);
    ASSERT_EQ(lines.size(), 1u);
    const FoundBank found = ReadFoundBankLine(lines[0]);
    EXPECT_EQ(found.Offset, at);
    EXPECT_EQ(found.CtlLength, 70064);
    EXPECT_EQ(found.TblLength, 96);
}

TEST(ExactMeasure, CyclicAndOutOfRangeOffsetsEndTheWalkAndAreNamed) {
    CompilerPlan plan = SimplePlan({.instruments = 2, .sounds = 2, .percussion = true});
    CompiledBank c = CompileBank(plan);
    Bytes ctl{c.ctl};
    // The first instrument's second sound and the percussion's first point back up at their
    // own instruments, read as sounds whose envelope and wave lie far past the file; the third
    // wave's loop lies past the file too, the fourth wave's book before it.
    const int32_t perc = c.instrumentAt.back();
    ctl.BE32(static_cast<std::size_t>(c.instrumentAt[0] + 20),
             static_cast<uint32_t>(c.instrumentAt[0]));
    ctl.BE32(static_cast<std::size_t>(perc + 16), static_cast<uint32_t>(perc));
    ctl.BE32(static_cast<std::size_t>(c.waveAt[2] + 12), 0x7FFFFFF0);
    ctl.BE32(static_cast<std::size_t>(c.waveAt[3] + 16), 0x80000000);
    const BankModel m = ReadBankModel(ctl.data);
    EXPECT_EQ(MeasureExact(m).ctlLength, static_cast<int64_t>(c.ctl.size()));
    // One problem per offset and kind: the second sound read at an instrument meets the
    // first one's findings again.
    std::vector<RecordKind> kinds;
    for (const ModelProblem& p : m.problems) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, (std::vector<RecordKind>{RecordKind::Envelope, RecordKind::WaveTable,
                                              RecordKind::Loop, RecordKind::Book}));

    // A wave table reaching past any image leaves no place for the table: assumed.
    ctl.BE32(static_cast<std::size_t>(c.waveAt[0]), 0x7FFFFF00);
    ctl.BE32(static_cast<std::size_t>(c.waveAt[0] + 4), 0x7FFFFF00);
    RomLayout rom;
    const int64_t at = rom.Add(ctl.data);
    rom.Add(c.tbl);
    const ByteVec image = rom.Build(0, 1);
    const BankModel far = ReadBankModel(ByteView(image).subspan(static_cast<std::size_t>(at)));
    const BankExtent extent = MeasureExact(far);
    EXPECT_EQ(extent.tblLength, RoundUp8(int64_t{0x7FFFFF00} * 2));
    const TableLocation t = LocateTable(image, far, at, extent.ctlLength);
    EXPECT_EQ(t.evidence, TableEvidence::Assumed);
    EXPECT_EQ(t.offset, at + extent.ctlLength);
}

}  // namespace
}  // namespace bh
