// Bad input and failing file systems, run through the real commands: every case ends in a
// clear message or a clean result, and no input file changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "cli/cli_test.h"
#include "common/error.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

class Hardening : public ::testing::Test {
  protected:
    TempDir dir;
    std::string work = dir / "work";

    void SetUp() override { fs::create_directories(work); }

    ProcessResult Cli(const std::vector<std::string>& args) { return RunCli(args, work); }

    // Every regular file under the test's directory with its bytes, to show that a command
    // changed nothing it was given.
    std::map<std::string, ByteVec> Snapshot(const std::string& under) {
        std::map<std::string, ByteVec> files;
        for (const auto& entry : fs::recursive_directory_iterator(FsPath(under))) {
            if (entry.is_regular_file()) {
                files[PathText(entry.path())] = ReadFile(PathText(entry.path()));
            }
        }
        return files;
    }
};

// A control file whose counts are all 65535: one real instrument with one real sound, every
// other slot empty. Walks stop after 128 entries however large the count.
Bytes MaxCountsControl() {
    Bytes c;
    c.BE16(0, 0x4231);  // "B1"
    c.BE16(2, 1);
    c.BE32(4, 16);
    c.BE16(16, 0xFFFF);         // InstCount
    c.BE32(16 + 12, 1000);      // InstArray[1]
    c.BE16(1000 + 14, 0xFFFF);  // SoundCount
    c.BE32(1000 + 16, 2000);    // SoundArray[1]
    c.BE32(2000 + 0, 2100);     // Envelope
    c.BE32(2000 + 4, 2200);     // KeyMap
    c.BE32(2000 + 8, 2300);     // Wavetable
    c.BE32(2300 + 0, 4);        // Base
    c.BE32(2300 + 4, 8);        // Len
    c.Resize(3000);
    return c;
}

TEST_F(Hardening, CountsOf65535WalkAtMost128Entries) {
    const std::string ctl = dir / "max.ctl";
    const std::string tbl = dir / "max.tbl";
    WriteFile(ctl, MaxCountsControl().data);
    WriteFile(tbl, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});

    ProcessResult info = Cli({"info", ctl});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    int instLines = 0, soundLines = 0;
    for (const std::string& line : Lines(info.out)) {
        instLines += line.rfind("InstArray[", 0) == 0;
        soundLines += line.rfind("SoundArray[", 0) == 0;
    }
    EXPECT_EQ(instLines, 128);
    EXPECT_EQ(soundLines, 128);
    EXPECT_NE(info.out.find("InstCount     = 65535;"), std::string::npos);

    ProcessResult ex = Cli({"extract", ctl, tbl, "--raw"});
    ASSERT_EQ(ex.exitCode, 0) << ex.err;
    EXPECT_EQ(Lines(ex.out), std::vector<std::string>{"Sound_1_1.raw"});
    EXPECT_EQ(ReadFile(work + "/Sound_1_1.raw"), ByteVec({4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(Hardening, OffsetsOutsideTheControlFileReadAsZero) {
    // Every offset points past the file, below it, or straddles its last bytes.
    Bytes c;
    c.BE16(0, 0x4231);
    c.BE16(2, 1);
    c.BE32(4, 16);
    c.BE16(16, 4);
    c.BE32(16 + 8, 0x7FFFFFF0);  // Percussion
    c.BE32(16 + 12, 0x7FFFFFFC);
    c.BE32(16 + 16, 0xFFFFFFF8);
    c.BE32(16 + 20, 63998);
    c.BE32(16 + 24, 0x80000000);
    c.Resize(40);
    const std::string ctl = dir / "far.ctl";
    const std::string tbl = dir / "far.tbl";
    WriteFile(ctl, c.data);
    WriteFile(tbl, {});

    ProcessResult info = Cli({"info", ctl});
    EXPECT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("Percussion    = Pointer 0x7FFFFFF0;"), std::string::npos);

    // The instruments past the file read as all zero; the one at -8 wraps into the header,
    // whose bytes give it sounds, and their wave tables ask for table bytes that are not there.
    ProcessResult ex = Cli({"extract", ctl, tbl, "--percussion"});
    EXPECT_EQ(ex.exitCode, 1);
    EXPECT_EQ(ex.err, "bankhaul-cli: " + tbl + ": Lesen nach Dateiende (EOF).\n");
    EXPECT_EQ(ex.out, "");

    // A search over the same bytes finds the bank and measures it from zeros.
    ProcessResult s = Cli({"search", ctl});
    EXPECT_EQ(s.exitCode, 0) << s.err;
}

TEST_F(Hardening, ATableShorterThanItsWaveTablesKeepsTheFilesBeforeIt) {
    BuiltBank bank = BuildBank(DemoBankSpec());
    const SoundPlace& last = bank.sounds.back();
    const std::string ctl = dir / "game.ctl";
    const std::string tbl = dir / "game.tbl";
    WriteFile(ctl, bank.ctl);
    ByteVec shortTable(bank.tbl.begin(), bank.tbl.begin() + last.base + last.length - 1);
    WriteFile(tbl, shortTable);

    ProcessResult r = Cli({"extract", ctl, tbl, "--raw"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + tbl + ": Lesen nach Dateiende (EOF).\n");
    const std::size_t written = bank.sounds.size() - 1;
    ASSERT_EQ(Lines(r.out).size(), written);
    for (std::size_t k = 0; k < written; ++k) {
        const SoundPlace& s = bank.sounds[k];
        EXPECT_EQ(ReadFile(work + "/" + Lines(r.out)[k]),
                  ByteVec(bank.tbl.begin() + s.base, bank.tbl.begin() + s.base + s.length));
    }
}

// The full disk is a limit on the size of the files the process writes: the write past it
// fails as it does on a full disk. The older files of the outputs' names stay as they were, and
// no part of a new one is left beside them.
TEST_F(Hardening, AFullDiskEndsExtractAndRip) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a limit on file sizes; the Windows form of a full disk is "
                    "FilePlatform.WriteToAFullDiskIsCode101";
#else
    BuiltBank bank = BuildBank(DemoBankSpec());
    const std::string ctl = dir / "game.ctl";
    const std::string tbl = dir / "game.tbl";
    WriteFile(ctl, bank.ctl);
    WriteFile(tbl, bank.tbl);
    const std::string image = dir / "game.rom";
    WriteFile(image, BuildImage(200000, {{70000, bank.ctl}}, 1));
    WriteFile(work + "/Sound_1_1.aifc", {1, 2, 3});
    WriteFile(work + "/game[00].ctl", {4, 5, 6});

    // An AIFC head alone is 256 bytes, a bank record 528.
    const auto before = Snapshot(dir.path());
    for (const auto& args : std::vector<std::vector<std::string>>{{"extract", ctl, tbl, "--aifc"},
                                                                  {"rip", image, "--out", work}}) {
        SCOPED_TRACE(args[0]);
        ProcessResult r = RunProcessWithFileLimit(BANKHAUL_CLI_PATH, args, work, 200, false);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(IsErrorLine(r.err, "Kapazität der Diskette/Festplatte erschöpft."));
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
#endif
}

TEST_F(Hardening, FileSystemFailuresGiveTheirMessages) {
    BuiltBank bank = BuildBank(DemoBankSpec());
    const std::string ctl = dir / "game.ctl";
    const std::string image = dir / "game.rom";
    WriteFile(ctl, bank.ctl);
    WriteFile(image, BuildImage(200000, {{70000, bank.ctl}}, 1));
    fs::create_directories(FsPath(dir / "adir"));
    WriteFile(dir / "afile", {1, 2, 3});

    // Linux opens a directory and fails to read it; Windows refuses to open it.
    const std::string directory = IoErrorMessage(kDirectoryAsFileCode) + ".\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string path;  // the file the error line names
        std::string err;
    };
    const Case cases[] = {
        {"rip into a missing folder",
         {"rip", image, "--out", dir / "gone"},
         dir / "gone" + kSeparator + "game[00].ctl",
         "Ungültiger Dateiname.\n"},
        {"missing folder",
         {"search", dir / "gone/game.rom"},
         dir / "gone/game.rom",
         "Ungültiger Dateiname.\n"},
        {"missing file", {"info", dir / "gone.ctl"}, dir / "gone.ctl", "Datei nicht gefunden.\n"},
        {"file as a folder",
         {"info", dir / "afile/x.ctl"},
         dir / "afile/x.ctl",
         "Ungültiger Dateiname.\n"},
        {"directory as image", {"search", dir / "adir"}, dir / "adir", directory},
        {"directory as control file", {"info", dir / "adir"}, dir / "adir", directory},
        {"directory as table file", {"extract", ctl, dir / "adir"}, dir / "adir", directory},
        {"file in the way of the bank directory",
         {"extract", ctl, dir / "afile", "--make-dirs"},
         dir / "afile_Bank",
         "Ungültiger Dateiname.\n"},
    };
    // The file in the way: "<table less extension>_Bank" exists as a file.
    WriteFile(dir / "afile_Bank", {9});
    const auto before = Snapshot(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessResult r = Cli(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "bankhaul-cli: " + c.path + ": " + c.err);
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(Hardening, CommandsLeaveTheirInputsUnchanged) {
    BuiltBank bank = BuildBank(DemoBankSpec());
    const std::string ctl = dir / "game.ctl";
    const std::string tbl = dir / "game.tbl";
    const std::string image = dir / "game.rom";
    WriteFile(ctl, bank.ctl);
    WriteFile(tbl, bank.tbl);
    ByteVec both = bank.Stretch();
    // Byte order mode 4, so that a conversion done in place would show.
    WriteFile(image, BuildImage(300000, {{100001, both}}, 4));
    const auto inputs = Snapshot(dir.path());

    const std::vector<std::vector<std::string>> commands = {
        {"search", image},
        {"rip", image, "--out", work},
        {"info", ctl},
        {"extract", ctl, tbl, "--wav"},
        {"extract", ctl, tbl, "--aifc", "--make-dirs"},
        {"extract", ctl, tbl, "--raw", "--percussion"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        ProcessResult r = Cli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    auto after = Snapshot(dir.path());
    for (const auto& [path, bytes] : inputs) EXPECT_EQ(after[path], bytes) << path;
}

}  // namespace
}  // namespace bh::test
