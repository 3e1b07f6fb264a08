/*
 * Checks the way from a line of the bank search to the files a rip writes: reading the line's
 * fields, putting a table offset into it by hand, parsing typed offsets, checking that both
 * stretches lie inside the image, naming the output files and copying the bytes out in big-endian
 * order. Many lines are made with FoundBankLine or WithTableAt and read back with
 * ReadFoundBankLine, so writer and reader are held to one format. Copies run on images built in
 * byte orders 0 to 4 and are compared with the same image built big-endian. Failures are compared
 * by their exact German text, so rewording a message breaks these tests.
 */
#include "rom/rip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>

#include "common/error.h"
#include "rom/search.h"
#include "support/builders.h"
#include "support/platform.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// The big-endian bytes that BuildImage stored in mode; modes 1 to 4 share one header.
ByteVec BigEndian(std::size_t size, int mode) {
    // Modes 0 and 1 store the image as it is, so building in one of them gives the bytes a copy
    // must deliver. Mode 0 needs its own build because its header differs from the one the other
    // modes share.
    return BuildImage(size, {}, mode == 0 ? 0 : 1);
}

// Clamps the way a short read would: the offset first, then the length to what is left. The order
// matters, since the sizes are unsigned and bytes.size() - offset would wrap for an offset past
// the end. Offset 70000 in 60000 bytes becomes 60000, which leaves length 0 and an empty result.
ByteVec Slice(const ByteVec& bytes, std::size_t offset, std::size_t length) {
    offset = std::min(offset, bytes.size());
    length = std::min(length, bytes.size() - offset);
    return ByteVec(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                   bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

// The error a call ends with, or "" when it ends normally.
template <typename F>
std::string ErrorOf(F f) {
    // Only Error is caught; an exception of another type passes through and fails the test that
    // called.
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(ReadFoundBankLine, ReadsNormalAndWidenedLines) {
    // The literal lines cover what FoundBankLine does not write itself, such as lower and mixed
    // case digits. The offset is 64 bits wide so that $FFFFFFFF reads as 4294967295 and not as -1,
    // while the two lengths stay 32-bit.
    struct Case {
        std::string line;
        int64_t offset;
        int32_t ctl, tbl;
    } cases[] = {
        {FoundBankLine(0x1000, 0x2D4, 0xB1), 0x1000, 0x2D4, 0xB1},
        {FoundBankLine(0x1FBD1, 0x102D4, 0x1234567), 0x1FBD1, 0x102D4, 0x1234567},
        {"Found : $0000abcd  Ctl : $00fF  Tbl : $00000a", 0xABCD, 0xFF, 0xA},
        // Offsets are image positions: never negative, and past 4 GiB with more digits.
        {"Found : $FFFFFFFF  Ctl : $0000  Tbl : $000000", 0xFFFFFFFF, 0, 0},
        {FoundBankLine(0x90000000, 0x2D4, 0xB1), 0x90000000, 0x2D4, 0xB1},
        {FoundBankLine(0x100002000, 0x2D4, 0xB1), 0x100002000, 0x2D4, 0xB1},
        {"Found : $7FFFFFFFFFFFFFF  Ctl : $0000  Tbl : $000000", 0x7FFFFFFFFFFFFFF, 0, 0},
    };
    for (const Case& c : cases) {
        FoundBank bank = ReadFoundBankLine(c.line);
        EXPECT_EQ(bank.Offset, c.offset) << c.line;
        EXPECT_EQ(bank.CtlLength, c.ctl) << c.line;
        EXPECT_EQ(bank.TblLength, c.tbl) << c.line;
    }
    // The field widths of 8, 4 and 6 digits are minimums: 0x102D4 takes five digits in the Ctl
    // field and pushes the rest of the line right, and nothing is cut off.
    EXPECT_EQ(FoundBankLine(0x1FBD1, 0x102D4, 0x1234567),
              "Found : $0001FBD1  Ctl : $102D4  Tbl : $1234567");
    EXPECT_EQ(FoundBankLine(0x100002000, 0x2D4, 0xB1),
              "Found : $100002000  Ctl : $02D4  Tbl : $0000B1");
}

TEST(ReadFoundBankLine, NamesTheBadFieldsText) {
    // The expected field is the text the message quotes, dollar sign included. A blank after the
    // last digit belongs to the Tbl field and spoils it. $100000000 needs 33 bits and is refused
    // as a length, though an offset may be that large. Lines that lack a field or its dollar sign
    // quote an empty text.
    struct Case {
        std::string line, field;
    } cases[] = {
        {"Found : $0000100G  Ctl : $02D4  Tbl : $0000B1", "$0000100G"},
        {"Found : $00001000  Ctl : $02 4  Tbl : $0000B1", "$02 4"},
        {"Found : $00001000  Ctl : $02D4  Tbl : $", "$"},
        {"Found : $00001000  Ctl : $02D4  Tbl : $0000B1 ", "$0000B1 "},
        {"Found : $00001000  Ctl : $100000000  Tbl : $0000B1", "$100000000"},
        {"Found : $FFFFFFFFFFFFFFFF  Ctl : $02D4  Tbl : $0000B1", "$FFFFFFFFFFFFFFFF"},
        {"Found : -1  Ctl : $02D4  Tbl : $0000B1", ""},
        {"Found : $00001000  Ctl : $02D4", ""},
        {kNoBankFound, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadFoundBankLine(c.line); }),
                  "'" + c.field + "' ist kein gültiger Integerwert")
            << c.line;
    }
}

// A table placed by hand shows " (set)" where the exact search writes " (assumed)", and reads
// back as the place the user gave; the lengths stay the measured ones.
TEST(WithTableAt, ReplacesOrAddsTheTableFieldAndReadsBack) {
    // A line without a table field, the common start of the cases. WithTableAt must give the same
    // result whether it appends the field or replaces one, with whatever suffix the old one had.
    const std::string fixed = FoundBankLine(0x1000, 0x2D4, 0xB1);
    const struct Case {
        std::string line;
        uint64_t at;
        std::string expected;
    } cases[] = {
        {fixed, 0x2000, fixed + "  Table at : $00002000 (set)"},
        {fixed + "  Table at : $00001300 (assumed)", 0x40, fixed + "  Table at : $00000040 (set)"},
        {fixed + "  Table at : $00001300", 0x123456789, fixed + "  Table at : $123456789 (set)"},
        {fixed + "  Table at : $00001300 (set)", 0, fixed + "  Table at : $00000000 (set)"},
    };
    for (const Case& c : cases) {
        const std::string line = WithTableAt(c.line, c.at);
        EXPECT_EQ(line, c.expected) << c.line;
        const FoundBank bank = ReadFoundBankLine(line);
        EXPECT_EQ(bank.Offset, 0x1000);
        EXPECT_EQ(bank.CtlLength, 0x2D4);
        EXPECT_EQ(bank.TblLength, 0xB1);
        // The last case sets the table at offset 0, so the presence of the field has to come from
        // its flag and cannot be told from a nonzero offset.
        EXPECT_TRUE(bank.HasTableAt && bank.TableSet && !bank.TableAssumed) << line;
        EXPECT_EQ(TableOffset(bank), static_cast<int64_t>(c.at));
    }
}

TEST(ParseOffsetText, TakesDollarHexZeroXHexAndDecimal) {
    // The value is unsigned, but the limit is the largest signed 64-bit number, as image offsets
    // are signed elsewhere: 0x7FFFFFFFFFFFFFFF passes and one more is refused in both notations.
    // Blanks around the number are accepted, blanks inside it are not. Without a prefix the text
    // is decimal, so 1F00 fails while $1F00 gives 7936.
    const struct Case {
        const char* text;
        std::optional<uint64_t> value;
    } cases[] = {
        {"$1F00", 0x1F00},
        {"$1f00", 0x1F00},
        {"0x1F00", 0x1F00},
        {"0X1f00", 0x1F00},
        {"7936", 7936},
        {"  4096 ", 4096},
        {"0", 0},
        {"$7FFFFFFFFFFFFFFF", 0x7FFFFFFFFFFFFFFF},
        {"9223372036854775807", 0x7FFFFFFFFFFFFFFF},
        {"$8000000000000000", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"-16", std::nullopt},
        {"+16", std::nullopt},
        {"1F00", std::nullopt},
        {"$12 34", std::nullopt},
        {"0x0x10", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseOffsetText(c.text), c.value) << c.text;
}

// A table that would run past the image stops the line's rip before either file is made.
TEST(CheckBankStretches, RefusesATablePastTheImage) {
    TempDir dir;
    const std::string image = dir / "image.v64";
    WriteFile(image, BuildImage(0x3000, {}, 1));
    FoundBank bank = ReadFoundBankLine(FoundBankLine(0x1000, 0x100, 0x800));
    // The table then follows the control data: 0x1000 + 0x100 + 0x800 = 0x1900, well inside the
    // 0x3000 bytes.
    EXPECT_EQ(ErrorOf([&] { CheckBankStretches(image, bank); }), "");  // no table field
    bank = ReadFoundBankLine(WithTableAt(FoundBankLine(0x1000, 0x100, 0x800), 0x2800));
    // 0x2800 + 0x800 is exactly 0x3000; the end is exclusive, so this still fits, and the next
    // case, one byte further, does not.
    EXPECT_EQ(ErrorOf([&] { CheckBankStretches(image, bank); }), "");  // ends at the image's end
    bank = ReadFoundBankLine(WithTableAt(FoundBankLine(0x1000, 0x100, 0x800), 0x2801));
    EXPECT_EQ(
        ErrorOf([&] { CheckBankStretches(image, bank); }),
        "Tabelle reicht über das Abbild hinaus ($00002801, 2048 Bytes, das Abbild 12288 Bytes)");
    // Here the table fits at offset 0 and the control data does not: 0x2F80 + 0x100 = 0x3080. The
    // message must name the stretch that is at fault.
    bank = ReadFoundBankLine(WithTableAt(FoundBankLine(0x2F80, 0x100, 0x10), 0));
    EXPECT_EQ(
        ErrorOf([&] { CheckBankStretches(image, bank); }),
        "Kontrolldaten reichen über das Abbild hinaus ($00002F80, 256 Bytes, das Abbild 12288 "
        "Bytes)");
}

TEST(RipFileName, WritesTheIndexInHexWithAllItsDigits) {
    // Two hex digits are the minimum, so index 256 becomes 100. Only the last extension is
    // replaced, and a dot in a directory name does not count as one, after either kind of slash:
    // images.old and roms.d stay whole.
    struct Case {
        int32_t index;
        std::string image, extension, name;
    } cases[] = {
        {10, "C:\\images\\demo.v64", "ctl", "C:\\images\\demo[0A].ctl"},
        {0, "C:\\images.old\\demo", "tbl", "C:\\images.old\\demo[00].tbl"},
        {255, "demo.v64", "ctl", "demo[FF].ctl"},
        {256, "demo.v64", "ctl", "demo[100].ctl"},
        {0x1ABC, "demo.v64", "tbl", "demo[1ABC].tbl"},
        {1, "/home/user/roms.d/demo", "tbl", "/home/user/roms.d/demo[01].tbl"},
        {1, "/home/user/roms/demo.z64.v64", "ctl", "/home/user/roms/demo.z64[01].ctl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RipFileName(c.index, c.image, c.extension), c.name);
    }
}

// Unaligned offsets and odd lengths, around the chunk size and across several chunks.
TEST(CopyRomStretch, WritesTheBigEndianImageInEveryByteOrder) {
    constexpr std::size_t kSize = 60000;
    // A length of 0 succeeds even at or past the end of the image and gives an empty file.
    const struct {
        int32_t offset, length;
    } stretches[] = {
        {0, 0}, {0, 16000}, {0, 16001},     {3, 16001}, {1, 40001}, {2, 32000}, {5, 7},
        {6, 1}, {7, 3},     {kSize - 5, 5}, {kSize, 0}, {70000, 0}, {0, 60000},
    };
    TempDir dir;
    for (int mode : {0, 1, 2, 3, 4}) {
        const std::string image = dir / ("image" + std::to_string(mode) + ".v64");
        WriteFile(image, BuildImage(kSize, {}, mode));
        const ByteVec expected = BigEndian(kSize, mode);
        for (const auto& s : stretches) {
            // The same name is used for each stretch, so a copy also has to replace a longer file
            // from the round before: 32000 bytes follow 40001.
            const std::string dest = dir / "out.bin";
            CopyRomStretch(image, dest, s.offset, s.length, mode);
            EXPECT_EQ(ReadFile(dest), Slice(expected, static_cast<std::size_t>(s.offset),
                                            static_cast<std::size_t>(s.length)))
                << "mode " << mode << ", offset " << s.offset << ", length " << s.length;
        }
    }
}

TEST(CopyRomStretch, ModesZeroAndOneCopyTheImageAsItIs) {
    TempDir dir;
    for (int mode : {0, 1}) {
        ByteVec stored = BuildImage(20000, {}, mode);
        WriteFile(dir / "image.v64", stored);
        // Compared with the stored bytes themselves and not with BigEndian, which relies on these
        // two modes leaving the image unchanged.
        CopyRomStretch(dir / "image.v64", dir / "out.bin", 9, 16001, mode);
        EXPECT_EQ(ReadFile(dir / "out.bin"), Slice(stored, 9, 16001)) << "mode " << mode;
    }
}

// The destination appears whole or not at all: a failed copy leaves an older file of that name
// as it was, and nothing else beside it.
TEST(CopyRomStretch, PastTheEndLeavesTheOlderFileAsItWas) {
    TempDir dir;
    const std::string image = dir / "image.v64";
    const std::string dest = dir / "out.bin";
    for (int mode : {0, 1, 2, 3, 4}) {
        WriteFile(image, BuildImage(20000, {}, mode));
        const ByteVec expected = BigEndian(20000, mode);
        const struct {
            int32_t offset, length;
        } cases[] = {
            {0, 40000},     // the second chunk runs past the end
            {4001, 16000},  // one byte past the end
            {0, 20001},     // the rest does
            {30000, 10},    // starts past the end
            {3, 48000},
        };
        for (const auto& c : cases) {
            // Longer than the longest copy tried, 48000 bytes, and filled with one value, so a
            // truncated or partly overwritten file would show.
            const ByteVec older(50000, 0xEE);
            WriteFile(dest, older);
            EXPECT_EQ(ErrorOf([&] { CopyRomStretch(image, dest, c.offset, c.length, mode); }),
                      "Lesen nach Dateiende (EOF)")
                << "mode " << mode << ", offset " << c.offset;
            EXPECT_EQ(ReadFile(dest), older) << "mode " << mode << ", offset " << c.offset;
            // The two entries are the image and the older destination; a temporary file left
            // behind by the failed copy would make three.
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                      2);
        }
    }
}

// In an image whose size is no multiple of four, the last group has bytes whose source is
// missing: in mode 4 the first byte of the group comes from its fourth.
TEST(CopyRomStretch, ABytesMissingSourceCountsAsPastTheEnd) {
    TempDir dir;
    const std::string image = dir / "image.v64";
    const std::string dest = dir / "out.bin";
    // 16002 is 4 * 4000 + 2, so the last group holds two bytes.
    constexpr std::size_t kSize = 16002;
    for (int mode : {0, 1, 2, 3, 4}) {
        WriteFile(image, BuildImage(kSize, {}, mode));
        const ByteVec expected = BigEndian(kSize, mode);
        WriteFile(dest, {7});
        std::string error = ErrorOf([&] { CopyRomStretch(image, dest, 0, kSize, mode); });
        // Modes 0 and 1 take each byte from its own place. Mode 3 takes a group's first byte from
        // its third and mode 4 from its fourth, and neither exists in a group of two, so those
        // copies must fail and leave the old one-byte file.
        bool whole = mode <= 2;  // mode 2 swaps the two bytes that are there
        EXPECT_EQ(error, whole ? "" : "Lesen nach Dateiende (EOF)") << "mode " << mode;
        EXPECT_EQ(ReadFile(dest), whole ? expected : ByteVec{7}) << "mode " << mode;
    }
}

TEST(CopyRomStretch, FailsBeforeCreatingTheDestination) {
    TempDir dir;
    const std::string image = dir / "image.v64";
    const std::string dest = dir / "out.bin";
    WriteFile(image, BuildImage(1000, {}, 2));
    const ByteVec old = {1, 2, 3};
    // A negative length is reported as reading past the end, not taken as an empty copy. In the
    // last case offset and length are both negative and the seek error wins, so the offset has to
    // be tried before the length is judged.
    const struct {
        std::string image;
        int32_t offset, length;
        std::string error;
    } cases[] = {
        {dir / "none.v64", 0, 10, "Datei nicht gefunden"},
        {image, 0, -1, "Lesen nach Dateiende (EOF)"},
        {image, 0, INT32_MIN, "Lesen nach Dateiende (EOF)"},
        // The system's own code from the seek.
        {image, -1, 10, IoErrorMessage(kNegativeSeekCode)},
        {image, INT32_MIN, -5, IoErrorMessage(kNegativeSeekCode)},
    };
    for (const auto& c : cases) {
        WriteFile(dest, old);
        EXPECT_EQ(ErrorOf([&] { CopyRomStretch(c.image, dest, c.offset, c.length, 2); }), c.error)
            << c.offset << " " << c.length;
        EXPECT_EQ(ReadFile(dest), old);
    }
    // The image is fine here and the destination's directory is missing, so the error comes from
    // creating the output.
    EXPECT_EQ(ErrorOf([&] { CopyRomStretch(image, dir / "no/out.bin", 0, 10, 2); }),
              "Ungültiger Dateiname");
}

}  // namespace
}  // namespace bh::test
