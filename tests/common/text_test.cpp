/*
 * Checks the conversions between numbers and text, and the removal of a file extension. Each test
 * walks a table of inputs and adds the text at hand to a failed check, so one run shows every row
 * that fails. The two StrToInt tests belong together: one fixes what is accepted, the other what
 * is refused and with which message.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include <climits>

#include "common/error.h"

namespace bh {
namespace {

TEST(Text, DecWritesSignAndDigitsOnly) {
    EXPECT_EQ(Dec(0), "0");
    EXPECT_EQ(Dec(44100), "44100");
    EXPECT_EQ(Dec(-7), "-7");
    EXPECT_EQ(Dec(INT32_MIN), "-2147483648");
    EXPECT_EQ(Dec(INT32_MAX), "2147483647");
}

// The digit count is a lower bound and never cuts: 0x10000 with a minimum of 4 still gives five
// digits, and 0 with a minimum of 0 gives one.
TEST(Text, HexPadsToTheMinimumAndGrowsBeyondIt) {
    struct Case {
        uint32_t value;
        int minDigits;
        const char* text;
    } cases[] = {
        {0, 1, "0"},
        {0, 0, "0"},
        {0, 8, "00000000"},
        {0xAB, 4, "00AB"},
        {0xabcdef, 6, "ABCDEF"},
        {0x10000, 4, "10000"},
        {0x1234567, 6, "1234567"},
        {0xFFFFFFFF, 2, "FFFFFFFF"},
        {static_cast<uint32_t>(-2), 4, "FFFFFFFE"},  // a negative value shows as unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.value, c.minDigits), c.text) << c.text;
}

// Decimal is held to the signed range, while dollar hex fills the 32-bit pattern: $80000000 gives
// INT32_MIN, yet 2147483648 is refused in the next test.
TEST(Text, StrToIntReadsDecimalAndDollarHex) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"0", 0},
        {"42", 42},
        {"+5", 5},
        {"-5", -5},
        {"-0", 0},
        {"   17", 17},
        {"007", 7},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$0", 0},
        {"$1f", 0x1F},
        {"$1F", 0x1F},
        {"$aBcD", 0xABCD},
        {"  $0001FBD1", 0x1FBD1},
        {"$7FFFFFFF", INT32_MAX},
        {"$80000000", INT32_MIN},
        {"$FFFFFFFF", -1},
        {"$0000000000FF", 0xFF},  // leading zeros do not count against the 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

// Blanks may lead but not trail, and the message quotes the input unchanged, blanks included.
TEST(Text, StrToIntRejectsAnythingElseWithTheWholeText) {
    const char* bad[] = {
        "",           " ",           "$",   "+",   "-",    "-$1",        "$-1",
        "12a",        "5 ",          "1.0", "$1G", "0x10", "2147483648", "-2147483649",
        "$100000000", "99999999999", "$ 1", "+-1", "- 1",  "abc",
    };
    for (const char* text : bad) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "'" + std::string(text) + "' ist kein gültiger Integerwert");
        }
    }
}

// A backslash, a slash or a colon after the last dot protects it, so "x.:y" stays whole.
TEST(Text, StripExtensionTakesTheLastDotBeforeAnySeparator) {
    struct Case {
        const char* path;
        const char* stripped;
    } cases[] = {
        {"C:\\rips\\game[00].tbl", "C:\\rips\\game[00]"},
        {"a.b.tbl", "a.b"},
        {"C:\\my.dir\\bank", "C:\\my.dir\\bank"},
        {"bank", "bank"},
        {"a.b/c", "a.b/c"},
        {"/x/y.tbl", "/x/y"},
        {"/x.d/y", "/x.d/y"},
        {"C:x.ctl", "C:x"},
        {"x.:y", "x.:y"},
        {"bank.", "bank"},
        {".tbl", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;
}

}  // namespace
}  // namespace bh
