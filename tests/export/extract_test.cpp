#include "export/extract.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "common/file.h"
#include "support/builders.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

uint32_t BE32At(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

void PokeBE32(ByteVec& b, std::size_t at, uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// The bank record sits at 16: InstCount at 16, Percussion at 24, InstArray[i] at 24 + 4i.
constexpr std::size_t kBankAt = 16;

std::size_t InstrumentAt(const ByteVec& ctl, int i) {
    return BE32At(ctl, kBankAt + 8 + 4 * static_cast<std::size_t>(i));
}

std::size_t WaveTableAt(const ByteVec& ctl, int i, int j) {
    const std::size_t soundAt = BE32At(ctl, InstrumentAt(ctl, i) + 12 + 4 * std::size_t(j));
    return BE32At(ctl, soundAt + 8);
}

// Instrument 1 with a zero sound slot between a sound and a Len 0 sound, an empty instrument
// slot, an instrument without sounds, and one more sound after them.
BankSpec MixedBankSpec() {
    BankSpec plan;
    InstrumentSpec first;
    first.sounds = {SoundSpec{}, SoundSpec{}, SoundSpec{}};
    first.sounds[0].length = 32;
    first.sounds[2].length = 0;
    first.soundPresent = {true, false, true};
    InstrumentSpec empty;
    empty.present = false;
    InstrumentSpec silent;
    InstrumentSpec last;
    last.sounds = {SoundSpec{}};
    last.sounds[0].length = 45;
    plan.instruments = {first, empty, silent, last};
    return plan;
}

// Every file and directory under root, relative, directories with a trailing "/".
std::vector<std::string> Tree(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(e.path(), root).generic_string();
        out.push_back(e.is_directory() ? rel + "/" : rel);
    }
    std::sort(out.begin(), out.end());
    return out;
}

ByteVec Stretch(const BuiltBank& bank, int i, int j) {
    for (const SoundPlace& s : bank.sounds) {
        if (s.instrument == i && s.sound == j) {
            return ByteVec(bank.tbl.begin() + s.base, bank.tbl.begin() + s.base + s.length);
        }
    }
    ADD_FAILURE() << "no sound " << i << "_" << j;
    return {};
}

bool InDir(const std::string& path) {
    return fs::equivalent(CurrentDir(), path);
}

// A bank's files in a temporary folder, and a separate folder "work" as the current directory.
class ExtractTest : public ::testing::Test {
  protected:
    TempDir dir;
    CurrentDirGuard guard;
    BuiltBank bank;
    std::string ctl = dir / "bank.ctl";
    std::string tbl = dir / "bank.tbl";
    std::string work = dir / "work";
    std::string bankDir = dir / "bank_Bank";

    void Write(const BuiltBank& b) {
        bank = b;
        WriteFile(ctl, bank.ctl);
        WriteFile(tbl, bank.tbl);
        fs::create_directories(work);
        ChangeDir(work);
    }

    std::vector<std::string> Run(const ExtractOptions& options) {
        Session session;
        std::vector<std::string> lines;
        int32_t skipped =
            ExtractSamples(session, ctl, tbl, options,
                           {[&](const std::string& l) { lines.push_back(l); },
                            [&](const std::string& l) { ADD_FAILURE() << "skipped " << l; }});
        EXPECT_EQ(skipped, 0);
        return lines;
    }

    // The message the run ends with, and the lines written before it.
    std::string RunError(const ExtractOptions& options, std::vector<std::string>* lines = nullptr) {
        Session session;
        try {
            ExtractSinks sinks;
            sinks.written = [&](const std::string& l) {
                if (lines) lines->push_back(l);
            };
            ExtractSamples(session, ctl, tbl, options, sinks);
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }
};

struct FormatCase {
    SampleFormat format;
    std::string ext;
    std::size_t headSize;
};
const FormatCase kFormats[] = {
    {SampleFormat::Wav, ".wav", 44},
    {SampleFormat::Aifc, ".aifc", 256},
    {SampleFormat::Raw, ".raw", 0},
};

// The run always claims 16-bit mono at 44100 Hz, whatever the bank's own rate.
void ExpectSample(const std::string& path, const FormatCase& f, const ByteVec& stretch) {
    const ByteVec file = ReadFile(path);
    ASSERT_EQ(file.size(), f.headSize + stretch.size()) << path;
    EXPECT_EQ(ByteVec(file.begin() + static_cast<std::ptrdiff_t>(f.headSize), file.end()), stretch)
        << path;
    if (f.format == SampleFormat::Wav) {
        const ByteVec fmt = {0x01, 0x00, 0x01, 0x00, 0x44, 0xAC, 0x00, 0x00,
                             0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00};
        EXPECT_EQ(ByteVec(file.begin() + 20, file.begin() + 36), fmt) << path;
    } else if (f.format == SampleFormat::Aifc) {
        EXPECT_EQ(ByteVec(file.begin() + 20, file.begin() + 22), ByteVec({0x00, 0x01})) << path;
        EXPECT_EQ(file[29], 0x0E) << path;
    }
}

TEST_F(ExtractTest, WritesEverySoundInEachFormatWithAndWithoutDirectories) {
    BankSpec plan = MixedBankSpec();
    plan.sampleRate = 8000;
    Write(BuildBank(plan));
    const std::string names[] = {"Sound_1_1", "Sound_1_3", "Sound_4_1"};
    const std::pair<int, int> numbers[] = {{1, 1}, {1, 3}, {4, 1}};
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.ext);
        // Without directories: the current directory gets the files, and stays current.
        std::vector<std::string> lines = Run({.format = f.format});
        EXPECT_EQ(lines,
                  std::vector<std::string>({names[0] + f.ext, names[1] + f.ext, names[2] + f.ext}));
        EXPECT_TRUE(InDir(work));
        EXPECT_EQ(
            Tree(dir.path()),
            std::vector<std::string>({"bank.ctl", "bank.tbl", "work/", "work/" + names[0] + f.ext,
                                      "work/" + names[1] + f.ext, "work/" + names[2] + f.ext}));
        for (int k = 0; k < 3; ++k) {
            ExpectSample(work + "/" + names[k] + f.ext, f,
                         Stretch(bank, numbers[k].first, numbers[k].second));
        }

        // With directories: beside the table file, one per slot; the paths are built, and the
        // current directory stays as it was.
        lines = Run({.format = f.format, .makeDirs = true});
        EXPECT_EQ(lines, std::vector<std::string>({bankDir + "/Inst_1/" + names[0] + f.ext,
                                                   bankDir + "/Inst_1/" + names[1] + f.ext,
                                                   bankDir + "/Inst_4/" + names[2] + f.ext}));
        EXPECT_TRUE(InDir(work));
        std::vector<std::string> tree = Tree(dir.path() + "/bank_Bank");
        EXPECT_EQ(tree, std::vector<std::string>(
                            {"Inst_1/", "Inst_1/" + names[0] + f.ext, "Inst_1/" + names[1] + f.ext,
                             "Inst_2/", "Inst_3/", "Inst_4/", "Inst_4/" + names[2] + f.ext}));
        for (int k = 0; k < 3; ++k) {
            ExpectSample(lines[static_cast<std::size_t>(k)], f,
                         Stretch(bank, numbers[k].first, numbers[k].second));
        }
        fs::remove_all(bankDir);
        // Windows cannot remove the current directory.
        ChangeDir(dir.path());
        fs::remove_all(work);
        fs::create_directories(work);
        ChangeDir(work);
    }
}

TEST_F(ExtractTest, ASecondRunEntersTheDirectoriesAndReplacesEveryFile) {
    Write(BuildBank(MixedBankSpec()));
    const std::vector<std::string> first = Run({.makeDirs = true});
    const std::string sample = bankDir + "/Inst_4/Sound_4_1.wav";
    const ByteVec written = ReadFile(sample);
    WriteFile(sample, ByteVec(1000, 0xEE));
    const std::vector<std::string> tree = Tree(dir.path());

    ChangeDir(work);
    EXPECT_EQ(Run({.makeDirs = true}), first);
    EXPECT_EQ(ReadFile(sample), written);
    EXPECT_EQ(Tree(dir.path()), tree);
}

TEST_F(ExtractTest, ABankWithoutInstrumentsWritesNoFile) {
    Write(BuildBank(BankSpec{}));
    EXPECT_EQ(Run({}), std::vector<std::string>{});
    EXPECT_TRUE(InDir(work));
    EXPECT_EQ(Tree(dir.path()), std::vector<std::string>({"bank.ctl", "bank.tbl", "work/"}));

    // The bank directory is still made.
    EXPECT_EQ(Run({.makeDirs = true}), std::vector<std::string>{});
    EXPECT_TRUE(InDir(work));
    EXPECT_EQ(Tree(dir.path()),
              std::vector<std::string>({"bank.ctl", "bank.tbl", "bank_Bank/", "work/"}));
}

TEST_F(ExtractTest, WalksNoMoreThan128Instruments) {
    BuiltBank b = BuildBank(BankSpec{});
    b.ctl[kBankAt] = 0x01;  // InstCount 300; the 128 entries read are all zero
    b.ctl[kBankAt + 1] = 0x2C;
    Write(b);
    Run({.makeDirs = true});
    std::vector<std::string> tree = Tree(bankDir);
    EXPECT_EQ(tree.size(), 128u);
    EXPECT_TRUE(fs::is_directory(bankDir + "/Inst_128"));
    EXPECT_FALSE(fs::exists(bankDir + "/Inst_129"));
}

TEST_F(ExtractTest, PercussionIsOneMoreSlotAfterTheNumberedOnes) {
    BankSpec plan;
    InstrumentSpec melodic;
    melodic.sounds = {SoundSpec{}};
    melodic.sounds[0].length = 20;
    InstrumentSpec drums;
    drums.sounds = {SoundSpec{}, SoundSpec{}};
    drums.sounds[0].length = 8;
    drums.sounds[1].length = 12;
    plan.instruments = {melodic, drums};
    BuiltBank b = BuildBank(plan);
    // Hand the second instrument over to the Percussion offset; only the first is numbered.
    const uint32_t drumsAt = static_cast<uint32_t>(InstrumentAt(b.ctl, 2));
    b.ctl[kBankAt + 1] = 1;
    PokeBE32(b.ctl, kBankAt + 8, drumsAt);
    Write(b);

    const FormatCase& raw = kFormats[2];
    EXPECT_EQ(Run({.format = SampleFormat::Raw}), std::vector<std::string>({"Sound_1_1.raw"}));
    EXPECT_EQ(Run({.format = SampleFormat::Raw, .percussion = true}),
              std::vector<std::string>({"Sound_1_1.raw", "Sound_P_1.raw", "Sound_P_2.raw"}));
    ExpectSample(work + "/Sound_P_1.raw", raw, Stretch(bank, 2, 1));
    ExpectSample(work + "/Sound_P_2.raw", raw, Stretch(bank, 2, 2));

    EXPECT_EQ(Run({.format = SampleFormat::Raw, .makeDirs = true, .percussion = true}),
              std::vector<std::string>({bankDir + "/Inst_1/Sound_1_1.raw",
                                        bankDir + "/Perc/Sound_P_1.raw",
                                        bankDir + "/Perc/Sound_P_2.raw"}));
    EXPECT_TRUE(InDir(work));

    // A Percussion offset of 0 still gets its directory, as a zero instrument slot does.
    fs::remove_all(bankDir);
    PokeBE32(b.ctl, kBankAt + 8, 0);
    WriteFile(ctl, b.ctl);
    EXPECT_EQ(Run({.makeDirs = true, .percussion = true}),
              std::vector<std::string>({bankDir + "/Inst_1/Sound_1_1.wav"}));
    EXPECT_EQ(Tree(bankDir),
              std::vector<std::string>({"Inst_1/", "Inst_1/Sound_1_1.wav", "Perc/"}));
}

TEST_F(ExtractTest, AMissingFileEndsTheRunBeforeAnythingIsMade) {
    Write(BuildBank(MixedBankSpec()));
    const std::vector<std::string> before = Tree(dir.path());
    for (std::string* path : {&ctl, &tbl}) {
        const std::string kept = *path;
        *path = dir / "missing.file";
        EXPECT_EQ(RunError({.makeDirs = true}), "Datei nicht gefunden");
        EXPECT_EQ(Tree(dir.path()), before);
        EXPECT_TRUE(InDir(work));
        *path = kept;
    }
}

TEST_F(ExtractTest, ChecksEveryStretchBeforeReadingIt) {
    struct Case {
        int64_t base, len;  // for Sound_4_1, the last sound, as 32-bit patterns
        std::string error;  // "" for a written sample
    };
    constexpr int64_t kBuiltBase = -1;  // keeps the Base that the builder wrote
    const BuiltBank built = BuildBank(MixedBankSpec());
    const auto size = static_cast<int64_t>(built.tbl.size());
    // The system's own code for a negative seek: EINVAL on POSIX, ERROR_NEGATIVE_SEEK on Windows.
#ifdef _WIN32
    const std::string badSeek = "I/O-Fehler 131";
#else
    const std::string badSeek = "I/O-Fehler 22";
#endif
    const Case cases[] = {
        {kBuiltBase, 0xFFFFFFFF, "Lesen nach Dateiende (EOF)"},  // Len below 0
        {0xFFFFFFFF, 4, badSeek},                                // Base below 0: the seek fails
        {0xFFFFFFFF, 0, badSeek},                                // even with nothing to read
        {0xFFFFFFFF, 0xFFFFFFFF, "Lesen nach Dateiende (EOF)"},  // Len is looked at first
        {0, 0x7FFFFFFF, "Lesen nach Dateiende (EOF)"},           // no allocation for it
        {0x7FFFFFFF, 0x7FFFFFFF, "Lesen nach Dateiende (EOF)"},  // the sum does not wrap
        {size - 45, 46, "Lesen nach Dateiende (EOF)"},           // one byte past the end
        {size, 1, "Lesen nach Dateiende (EOF)"},
        {size - 4, 4, ""},    // up to the last byte
        {0x7FFFFFF0, 0, ""},  // Len 0 reads nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.base) + " " + std::to_string(c.len));
        BuiltBank b = built;
        const std::size_t waveAt = WaveTableAt(b.ctl, 4, 1);
        if (c.base != kBuiltBase) PokeBE32(b.ctl, waveAt, static_cast<uint32_t>(c.base));
        PokeBE32(b.ctl, waveAt + 4, static_cast<uint32_t>(c.len));
        Write(b);
        std::vector<std::string> lines;
        EXPECT_EQ(RunError({.format = SampleFormat::Raw, .makeDirs = true}, &lines), c.error);
        // What came before the bad sound stays, the bad one leaves no file, and the current
        // directory is never changed.
        std::vector<std::string> expected = {
            "Inst_1/", "Inst_1/Sound_1_1.raw", "Inst_1/Sound_1_3.raw", "Inst_2/", "Inst_3/",
            "Inst_4/"};
        if (c.error.empty()) {
            expected.push_back("Inst_4/Sound_4_1.raw");
            const int64_t from = c.base == kBuiltBase ? size - 45 : c.base;
            const ByteVec stretch =
                c.len == 0 ? ByteVec{}
                           : ByteVec(bank.tbl.begin() + from, bank.tbl.begin() + from + c.len);
            EXPECT_EQ(ReadFile(bankDir + "/Inst_4/Sound_4_1.raw"), stretch);
        }
        EXPECT_TRUE(InDir(work));
        EXPECT_EQ(Tree(bankDir), expected);
        EXPECT_EQ(lines.size(), expected.size() - 4);
        fs::remove_all(bankDir);
    }
}

TEST_F(ExtractTest, AFileInTheWayOfADirectoryEndsTheRun) {
    Write(BuildBank(MixedBankSpec()));
    WriteFile(bankDir, {1, 2, 3});
    EXPECT_EQ(RunError({.makeDirs = true}), "Ungültiger Dateiname");
    EXPECT_EQ(ReadFile(bankDir), ByteVec({1, 2, 3}));
    EXPECT_TRUE(InDir(work));
    EXPECT_EQ(Tree(work), std::vector<std::string>{});

    fs::remove(bankDir);
    fs::create_directories(bankDir);
    WriteFile(bankDir + "/Inst_2", {4});
    std::vector<std::string> lines;
    EXPECT_EQ(RunError({.makeDirs = true}, &lines), "Ungültiger Dateiname");
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_EQ(Tree(bankDir), std::vector<std::string>({"Inst_1/", "Inst_1/Sound_1_1.wav",
                                                       "Inst_1/Sound_1_3.wav", "Inst_2"}));
    EXPECT_TRUE(InDir(work));
}

}  // namespace
}  // namespace bh::test
