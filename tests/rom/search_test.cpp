#include "rom/search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "common/error.h"
#include "support/builders.h"
#include "support/platform.h"

namespace bh {
namespace {

using test::ByteVec;
using test::Placement;

struct Listing {
    int32_t found = -1;
    std::vector<std::string> lines;
    int32_t byteOrderMode = -1;
};

Listing Search(Session& session, const std::string& path) {
    Listing listing;
    listing.found = SearchImage(
        session, path, [&](const std::string& line) { listing.lines.push_back(line); },
        &listing.byteOrderMode);
    return listing;
}

// The found-bank line written out independently of FoundBankLine.
std::string Line(uint32_t offset, uint32_t ctl, uint32_t tbl) {
    char text[64];
    std::snprintf(text, sizeof text, "Found : $%08X  Ctl : $%04X  Tbl : $%06X", offset, ctl, tbl);
    return text;
}

ByteVec DemoStretch() {
    test::BuiltBank bank = test::BuildBank(test::DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    return stretch;
}
const uint32_t kDemoCtl = 0x2D4, kDemoTbl = 0xB1;

// Control data with one instrument holding one sound; offsets relative to its start.
struct OneSound {
    uint32_t bankAt = 16, inst = 100, sound = 200, env = 0, key = 300, wave = 400;
    uint32_t base = 0, len = 0;
    ByteVec Build() const {
        test::Bytes b;
        b.BE16(0, 0x4231);
        b.BE16(2, 1);
        b.BE32(4, bankAt);
        b.BE16(bankAt, 1);
        b.BE32(bankAt + 12, inst);
        if (inst < 64000) {
            b.BE16(inst + 14, 1);
            b.BE32(inst + 16, sound);
            b.BE32(sound, env);
            b.BE32(sound + 4, key);
            b.BE32(sound + 8, wave);
            if (wave < 64000 && (base != 0 || len != 0)) {
                b.BE32(wave, base);
                b.BE32(wave + 4, len);
            }
        }
        return b.data;
    }
};

class SearchTest : public ::testing::Test {
  protected:
    std::string Write(const ByteVec& image, const std::string& name = "image.v64") {
        std::string path = dir / name;
        test::WriteFile(path, image);
        return path;
    }
    test::TempDir dir;
    Session session;
};

TEST(FoundBankLine, FixedColumnsThatGrowWhenAValueNeedsMoreDigits) {
    EXPECT_EQ(FoundBankLine(0, 0, 0), "Found : $00000000  Ctl : $0000  Tbl : $000000");
    EXPECT_EQ(FoundBankLine(0, 0, 0).size(), 45u);
    EXPECT_EQ(FoundBankLine(0x1FBD1, 0x2D4, 0xB1), "Found : $0001FBD1  Ctl : $02D4  Tbl : $0000B1");
    EXPECT_EQ(FoundBankLine(0x1000, 0x10214, 0x1234567),
              "Found : $00001000  Ctl : $10214  Tbl : $1234567");
    EXPECT_EQ(FoundBankLine(0xFFFFFFFF, 0xFFFF, 0xFFFFFF),
              "Found : $FFFFFFFF  Ctl : $FFFF  Tbl : $FFFFFF");
    // Past 4 GiB the offset takes the digits it needs, as the lengths do.
    EXPECT_EQ(FoundBankLine(0x100002000, 0x2D4, 0xB1),
              "Found : $100002000  Ctl : $02D4  Tbl : $0000B1");
}

TEST_F(SearchTest, FindsBanksAlignedOrNotInEveryByteOrder) {
    const ByteVec stretch = DemoStretch();
    // 0x1300 lies in the table of the bank at 0x1000; 63998 holds "B1" in the last two bytes
    // of the first block; 127999 puts "B" last in the second block and "1" first in the third.
    const int64_t offsets[] = {0x1000, 0x1300, 0x2001, 0x3002, 0x4003, 63998, 127999, 150001};
    std::vector<Placement> placements;
    std::vector<std::string> expected;
    for (int64_t at : offsets) {
        placements.push_back({at, stretch});
        expected.push_back(Line(static_cast<uint32_t>(at), kDemoCtl, kDemoTbl));
    }
    for (int32_t mode = 0; mode <= 4; ++mode) {
        Listing run = Search(session, Write(test::BuildImage(200000, placements, mode)));
        EXPECT_EQ(run.lines, expected) << "mode " << mode;
        EXPECT_EQ(run.found, 8) << "mode " << mode;
        EXPECT_EQ(run.byteOrderMode, mode);
    }
}

TEST_F(SearchTest, ImagesAroundMultiplesOfTheBlockSize) {
    const ByteVec stretch = DemoStretch();
    for (int64_t size : {63999, 64000, 64001, 128000, 128003}) {
        // The last bank ends a few bytes before the image does, well within its last 64000.
        const int64_t last = size - static_cast<int64_t>(stretch.size()) - 6;
        const std::vector<Placement> placements = {{100, stretch}, {last, stretch}};
        const std::vector<std::string> expected = {
            Line(100, kDemoCtl, kDemoTbl), Line(static_cast<uint32_t>(last), kDemoCtl, kDemoTbl)};
        const ByteVec bigEndian = test::BuildImage(static_cast<std::size_t>(size), placements, 1);
        for (int32_t mode = 1; mode <= 4; ++mode) {
            session.CtlImage.fill(0xEE);
            Listing run = Search(session, Write(test::BuildImage(size, placements, mode)));
            EXPECT_EQ(run.lines, expected) << "size " << size << " mode " << mode;
            // CtlImage holds the last candidate: the image up to its end, then zeros.
            const auto rest = static_cast<std::size_t>(size - last);
            const auto whole = static_cast<std::size_t>((size & ~int64_t{3}) - last);
            EXPECT_TRUE(std::equal(session.CtlImage.begin(), session.CtlImage.begin() + whole,
                                   bigEndian.begin() + last))
                << "size " << size << " mode " << mode;
            EXPECT_TRUE(std::all_of(session.CtlImage.begin() + rest, session.CtlImage.end(),
                                    [](uint8_t b) { return b == 0; }))
                << "size " << size << " mode " << mode;
        }
    }
}

// A short last block must not hand the scan or MeasureBank the bytes of a partial group moved
// past the image's end: here a WaveTable begins at the image's last, partial group, and its
// Base holds only the bytes that the image delivers there.
TEST_F(SearchTest, PartialLastGroupDeliversNoBytesPastTheEnd) {
    const int64_t p = 1000, groupStart = 4000;
    const ByteVec ctl = OneSound{.wave = static_cast<uint32_t>(groupStart - p)}.Build();
    struct Case {
        int32_t mode;
        int rest;
        uint32_t tbl;
    } cases[] = {
        {1, 1, 0x11000000}, {1, 2, 0x11220000}, {1, 3, 0x11223300}, {2, 1, 0},
        {2, 2, 0x22110000}, {2, 3, 0x22110000}, {3, 1, 0},          {3, 2, 0},
        {3, 3, 0x33000000}, {4, 1, 0},          {4, 2, 0},          {4, 3, 0},
    };
    for (const Case& c : cases) {
        ByteVec image =
            test::BuildImage(static_cast<std::size_t>(groupStart + c.rest), {{p, ctl}}, c.mode);
        const uint8_t stored[] = {0x11, 0x22, 0x33};
        for (int k = 0; k < c.rest; ++k)
            image[static_cast<std::size_t>(groupStart + k)] = stored[k];
        Listing run = Search(session, Write(image));
        EXPECT_EQ(run.lines, std::vector<std::string>{Line(p, 3028, c.tbl)})
            << "mode " << c.mode << " rest " << c.rest;
    }
}

TEST_F(SearchTest, CandidatesNeverSeeBytesOfAnEarlierLoad) {
    // A bank whose instrument lies 5000 bytes in; in the first image that instrument leads to
    // a sound at 40000, in the others it lies past the image's end and reads as zeros.
    OneSound far{.inst = 5000, .sound = 40000, .key = 0, .wave = 0};
    ByteVec full = far.Build();
    full.resize(40016);
    const ByteVec header(full.begin(), full.begin() + 32);
    const std::string cut = Line(0x1000, 0x159C, 0);

    for (int32_t mode : {1, 3}) {
        Listing first = Search(session, Write(test::BuildImage(100000, {{0x1000, full}}, mode)));
        // Keymap and WaveTable at 0 read the header: Base "B1" 00 01, Len 16.
        EXPECT_EQ(first.lines, std::vector<std::string>{Line(0x1000, 0x9C50, 0x42310011)});

        Listing second =
            Search(session, Write(test::BuildImage(0x1000 + 4000, {{0x1000, header}}, mode)));
        EXPECT_EQ(second.lines, std::vector<std::string>{cut}) << "mode " << mode;

        // Within one search too: the ring's halves have held earlier blocks.
        Listing third = Search(
            session, Write(test::BuildImage(130000, {{127000, header}, {128100, header}}, mode)));
        EXPECT_EQ(third.lines,
                  (std::vector<std::string>{Line(127000, 0x159C, 0), Line(128100, 0x159C, 0)}))
            << "mode " << mode;
    }
}

TEST_F(SearchTest, RejectsCandidatesByBankCountAndFirstBank) {
    struct Case {
        const char* what;
        uint16_t bankCount;
        uint32_t firstBank;
        bool accepted;
        uint32_t ctl;
    } cases[] = {
        {"two banks", 2, 16, false, 0},
        {"no bank", 0, 16, false, 0},
        {"first bank at 64000", 1, 64000, false, 0},
        {"first bank with the top bit set", 1, 0x80000010, false, 0},
        {"first bank at -1", 1, 0xFFFFFFFF, false, 0},
        {"first bank at 63999", 1, 63999, true, 63999 + 528},
        {"first bank at 0", 1, 0, true, 528},
    };
    test::Bytes rejected;
    rejected.BE16(0, 0x4231);
    rejected.BE16(2, 2);
    rejected.BE32(4, 16);
    for (const Case& c : cases) {
        test::Bytes head;
        head.BE16(0, 0x4231);
        head.BE16(2, c.bankCount);
        head.BE32(4, c.firstBank);
        head.Resize(600);
        std::vector<std::string> expected;
        if (c.accepted) expected.push_back(Line(0x1001, c.ctl, 0));
        expected.push_back(Line(0x3000, kDemoCtl, kDemoTbl));
        for (int32_t mode = 0; mode <= 4; ++mode) {
            Listing run = Search(
                session,
                Write(test::BuildImage(
                    100000, {{0x1001, head.data}, {0x3000, DemoStretch()}, {0x5003, rejected.data}},
                    mode)));
            EXPECT_EQ(run.lines, expected) << c.what << ", mode " << mode;
            // CtlImage ends up holding the last candidate examined, though it was rejected;
            // the current records are those of the last bank measured.
            EXPECT_EQ(ByteVec(session.CtlImage.begin(), session.CtlImage.begin() + 8),
                      rejected.data)
                << c.what << ", mode " << mode;
            EXPECT_EQ(session.current.bankFile.BankCount, 1);
            EXPECT_EQ(session.current.bank.InstCount, 3);
        }
    }
}

TEST_F(SearchTest, WideValuesWidenTheirFields) {
    // An instrument at 0x10000 lies outside CtlImage but still counts: 0x10000 + 532.
    const ByteVec wideCtl = OneSound{.inst = 0x10000}.Build();
    const ByteVec wideTbl = OneSound{.wave = 400, .base = 0x1000000, .len = 0x234567}.Build();
    Listing run =
        Search(session, Write(test::BuildImage(100000, {{0x1003, wideCtl}, {0x2002, wideTbl}}, 4)));
    EXPECT_EQ(run.lines, (std::vector<std::string>{
                             "Found : $00001003  Ctl : $10214  Tbl : $000000",
                             "Found : $00002002  Ctl : $0278  Tbl : $1234567",
                         }));
}

TEST_F(SearchTest, NoHitsLeaveTheOneLine) {
    test::Bytes noBank;
    noBank.BE16(0, 0x4231);
    struct Case {
        const char* what;
        ByteVec image;
    } cases[] = {
        {"filler only", test::BuildImage(70000, {}, 2)},
        {"B1 with BankCount 0", test::BuildImage(70000, {{500, noBank.data}}, 3)},
        {"B as the last byte", test::BuildImage(1000, {{999, {0x42}}}, 1)},
        {"B1 as the last bytes", test::BuildImage(1000, {{998, {0x42, 0x31}}}, 1)},
        {"four bytes", test::BuildImage(4, {}, 4)},
    };
    for (const Case& c : cases) {
        Listing run = Search(session, Write(c.image));
        EXPECT_EQ(run.found, 0) << c.what;
        EXPECT_EQ(run.lines, std::vector<std::string>{kNoBankFound}) << c.what;
        EXPECT_NE(run.byteOrderMode, -1) << c.what;
    }
}

TEST_F(SearchTest, FailuresBeforeTheScanGiveNoLines) {
    test::WriteFile(dir / "file", {1, 2, 3, 4});
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {Write({}, "empty.v64"), 100},
        {Write({0x80}, "one.v64"), 100},
        {Write({0x80, 0x37}, "two.v64"), 100},
        {Write({0x80, 0x37, 0x12}, "three.v64"), 100},
        {dir / "none.v64", 2},
        {dir / "none/x.v64", 3},
        {dir / "file/x.v64", 3},
        {dir.path(), test::kDirectoryAsFileCode},
    };
    for (const Case& c : cases) {
        int32_t mode = 3;
        std::vector<std::string> lines;
        try {
            SearchImage(
                session, c.path, [&](const std::string& l) { lines.push_back(l); }, &mode);
            ADD_FAILURE() << c.path << " searched";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.path;
        }
        EXPECT_TRUE(lines.empty()) << c.path;
        EXPECT_EQ(mode, 3) << c.path;  // the probe never got that far
    }
}

TEST_F(SearchTest, LinesBeforeAFailureReachTheSink) {
    const ByteVec stretch = DemoStretch();
    const std::string path =
        Write(test::BuildImage(200000, {{0x1000, stretch}, {150000, stretch}}, 1));
#ifdef _WIN32
    GTEST_SKIP() << "Windows lets no one write a file the search holds open, so the image "
                    "cannot shrink under it";
#endif
    std::vector<std::string> lines;
    try {
        // The image shrinks under the search once the first bank is listed.
        SearchImage(session, path, [&](const std::string& line) {
            lines.push_back(line);
            std::filesystem::resize_file(path, 0);
        });
        ADD_FAILURE() << "the search ran to the end";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Lesen nach Dateiende (EOF)");
    }
    EXPECT_EQ(lines, std::vector<std::string>{Line(0x1000, kDemoCtl, kDemoTbl)});
}

}  // namespace
}  // namespace bh
