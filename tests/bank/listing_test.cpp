#include "bank/listing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/error.h"
#include "support/builders.h"

namespace bh::test {
namespace {

std::vector<std::string> ListFile(Session& session, const std::string& path) {
    std::vector<std::string> lines;
    ListControlFile(session, path, [&](const std::string& line) { lines.push_back(line); });
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

int CountPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

// Instrument 1 has a present and an absent sound, slot 2 is empty, instrument 3 has no sounds.
// The absent sound's SoundArray entry of 0 is followed to offset 0 like any other.
BankSpec GoldenSpec() {
    BankSpec plan;
    plan.flags = 1;
    plan.pad = 2;
    plan.percussion = -2;
    InstrumentSpec one;
    one.pan = 255;
    one.sounds = {SoundSpec{}, SoundSpec{}};
    one.soundPresent = {true, false};
    SoundSpec& s = one.sounds[0];
    s.keymap.detune = -1;
    s.env.attackTime = -7;
    s.typ = 3;
    s.waveFlags = 1;
    s.loop = -1;
    s.book = 0x1234;
    s.loop2 = 0xABCDEF;
    InstrumentSpec empty;
    empty.present = false;
    InstrumentSpec silent;
    silent.volume = 90;
    plan.instruments = {one, empty, silent};
    return plan;
}

const char kGolden[] = R"(BankFile BankFile
{
Revision     = 0x4231
BankCount    = 1
BankArray[1] = Bank1
}

Bank Bank1
{
InstCount     = 3;
Flags         = 1;
Pad           = 2;
SampleRate    = 22050 khz;
Percussion    = Pointer 0xFFFFFFFE;
InstArray[1]  = Inst_1;
InstArray[2]  = NULL;
InstArray[3]  = Inst_3;
}

Instrument Inst_1
{
Volume        = 127;
Pan           = 255;
Flags         = 0;
TremType      = 4;
TremRate      = 5;
TremDepth     = 6;
TremDelay     = 7;
VibType       = 8;
VibRate       = 9;
VibDepth      = 10;
VibDelay      = 11;
BendRange     = 200;
SoundCount    = 2;
SoundArray[1] = Sound_1_1;
SoundArray[2] = Sound_1_2;
}

Sound Sound_1_1
{
Envelope     = Envelope_1_1;
KeyMap       = Keymap_1_1;
Wavetable    = WaveTable_1_1;
SamplePan    = 64;
SampleVolume = 127;
Flags        = 0;
}

Envelope Envelope_1_1
{
AttackTime   = -7;
AttackVolume = 127;
DecayTime    = 200;
DecayVolume  = 100;
ReleaseTime  = 300;
}

Keymap Keymap_1_1
{
VelocityMin = 0;
VelocityMax = 127;
KeyMin      = 0;
KeyMax      = 127;
KeyBase     = 60;
Detune      = -1;
}

WaveTable WaveTable_1_1
{
Base   = 0;
Len    = 32;
Typ    = 3;
Flags  = 1;
Loop = 0xFFFFFFFF;
Book = 0x00001234;
Loop = 0x00ABCDEF;
}

Sound Sound_1_2
{
Envelope     = Envelope_1_2;
KeyMap       = Keymap_1_2;
Wavetable    = WaveTable_1_2;
SamplePan    = 0;
SampleVolume = 0;
Flags        = 0;
}

Envelope Envelope_1_2
{
AttackTime   = 0;
AttackVolume = 0;
DecayTime    = 0;
DecayVolume  = 0;
ReleaseTime  = 0;
}

Keymap Keymap_1_2
{
VelocityMin = 0;
VelocityMax = 3;
KeyMin      = 1;
KeyMax      = 2;
KeyBase     = 0;
Detune      = 0;
}

WaveTable WaveTable_1_2
{
Base   = 1110507521;
Len    = 16;
Typ    = 0;
Flags  = 0;
Loop = 0x00000000;
Book = 0x00030102;
Loop = 0x00005622;
}

Instrument Inst_3
{
Volume        = 90;
Pan           = 64;
Flags         = 0;
TremType      = 4;
TremRate      = 5;
TremDepth     = 6;
TremDelay     = 7;
VibType       = 8;
VibRate       = 9;
VibDepth      = 10;
VibDelay      = 11;
BendRange     = 200;
SoundCount    = 0;
}

)";

// The Sound at offset 0 is the header's first bytes: its Envelope offset 0x42310001 lies
// outside the image and reads as zeros, its KeyMap offset 16 lands on the Bank, and its
// Wavetable offset 0 reads the header again.
TEST(Listing, ListsTheWholeTreeOfTheFirstBank) {
    TempDir dir;
    WriteFile(dir / "golden.ctl", BuildBank(GoldenSpec()).ctl);
    Session session;
    EXPECT_EQ(Joined(ListFile(session, dir / "golden.ctl")), kGolden);
}

ByteVec NoInstruments() {
    return BuildBank(BankSpec{}).ctl;
}

ByteVec WithBankCount(ByteVec ctl, uint16_t count) {
    ctl[2] = static_cast<uint8_t>(count >> 8);
    ctl[3] = static_cast<uint8_t>(count);
    return ctl;
}

// BankCount 0 reads the Bank at offset 0, over the header: InstCount is the Revision.
ByteVec BankOverHeader() {
    Bytes b;
    b.BE16(0, 2);
    b.BE16(2, 0);
    b.BE32(4, 44100);
    b.BE32(8, 0xFFFFFFFF);
    b.BE32(12, 0);
    b.BE32(16, 0);
    return b.data;
}

// A bank at 8 that the file cuts off after its Flags byte.
const ByteVec kShort = {0x42, 0x31, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x01, 0x07};

const char kHeaderOneBank[] =
    "BankFile BankFile\n{\nRevision     = 0x4231\nBankCount    = 1\nBankArray[1] = Bank1\n}\n\n";

std::string BankBlock(const std::string& fields) {
    return "Bank Bank1\n{\n" + fields + "}\n\n";
}

struct SmallCase {
    const char* name;
    ByteVec ctl;
    std::string expected;
};

// Each file is listed by a fresh session and by one that has just listed the golden bank:
// nothing of the earlier file may show through.
TEST(Listing, SmallFilesListFromTheirOwnBytesOnly) {
    const std::string zeroBank =
        "InstCount     = 0;\nFlags         = 0;\nPad           = 0;\n"
        "SampleRate    = 22050 khz;\nPercussion    = Pointer 0x00000000;\n";
    const SmallCase cases[] = {
        {"InstCount 0", NoInstruments(), kHeaderOneBank + BankBlock(zeroBank)},
        {"BankCount 2", WithBankCount(NoInstruments(), 2),
         "BankFile BankFile\n{\nRevision     = 0x4231\nBankCount    = 2\n"
         "BankArray[1] = Bank1\nBankArray[2] = Bank1\n}\n\n" +
             BankBlock(zeroBank)},
        {"BankCount 0", BankOverHeader(),
         "BankFile BankFile\n{\nRevision     = 0x0002\nBankCount    = 0\n}\n\n" +
             BankBlock("InstCount     = 2;\nFlags         = 0;\nPad           = 0;\n"
                       "SampleRate    = 44100 khz;\nPercussion    = Pointer 0xFFFFFFFF;\n"
                       "InstArray[1]  = NULL;\nInstArray[2]  = NULL;\n")},
        {"empty",
         {},
         "BankFile BankFile\n{\nRevision     = 0x0000\nBankCount    = 0\n}\n\n" +
             BankBlock("InstCount     = 0;\nFlags         = 0;\nPad           = 0;\n"
                       "SampleRate    = 0 khz;\nPercussion    = Pointer 0x00000000;\n")},
        {"short", kShort,
         kHeaderOneBank + BankBlock("InstCount     = 1;\nFlags         = 7;\nPad           = 0;\n"
                                    "SampleRate    = 0 khz;\nPercussion    = Pointer 0x00000000;\n"
                                    "InstArray[1]  = NULL;\n")},
    };
    TempDir dir;
    WriteFile(dir / "golden.ctl", BuildBank(GoldenSpec()).ctl);
    for (const SmallCase& c : cases) {
        WriteFile(dir / "case.ctl", c.ctl);
        Session fresh;
        EXPECT_EQ(Joined(ListFile(fresh, dir / "case.ctl")), c.expected) << c.name;
        Session used;
        ListFile(used, dir / "golden.ctl");
        EXPECT_EQ(Joined(ListFile(used, dir / "case.ctl")), c.expected) << c.name << " after";
    }
}

// Counts go up to 65535 but only 128 entries are held: the count lines show the file's value,
// and no more than 128 array lines are listed or walked. Entry 129 would name a second
// instrument if it were read.
TEST(Listing, CountsAbove128ListAndWalkAtMost128Entries) {
    Bytes b;
    b.BE16(0, 0x4231);
    b.BE16(2, 300);
    b.BE32(4, 8);
    b.BE16(8, 200);
    b.BE32(8 + 8 + 4 * 1, 1000);
    b.BE32(8 + 8 + 4 * 129, 1000);
    b.BE16(1000 + 14, 65535);  // every SoundArray entry is 0: each sound is read at offset 0
    b.Resize(1200);
    TempDir dir;
    WriteFile(dir / "big.ctl", b.data);
    Session session;
    const std::vector<std::string> lines = ListFile(session, dir / "big.ctl");

    EXPECT_EQ(CountPrefix(lines, "BankCount    = 300"), 1);
    EXPECT_EQ(CountPrefix(lines, "BankArray["), 128);
    EXPECT_EQ(CountPrefix(lines, "InstCount     = 200;"), 1);
    EXPECT_EQ(CountPrefix(lines, "InstArray["), 128);
    EXPECT_EQ(CountPrefix(lines, "InstArray[128]  = "), 1);
    EXPECT_EQ(CountPrefix(lines, "Instrument "), 1);
    EXPECT_EQ(CountPrefix(lines, "SoundCount    = 65535;"), 1);
    EXPECT_EQ(CountPrefix(lines, "SoundArray["), 128);
    for (const char* title :
         {"Sound Sound_1_", "Envelope Envelope_1_", "Keymap Keymap_1_", "WaveTable WaveTable_1_"}) {
        EXPECT_EQ(CountPrefix(lines, title), 128) << title;
    }
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[lines.size() - 11], "WaveTable WaveTable_1_128");
}

TEST(Listing, MissingFileListsNothing) {
    TempDir dir;
    Session session;
    std::vector<std::string> lines;
    try {
        ListControlFile(session, dir / "none.ctl",
                        [&](const std::string& line) { lines.push_back(line); });
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), io::kFileNotFound);
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace bh::test
