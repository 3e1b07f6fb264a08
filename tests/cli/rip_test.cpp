/*
 * Runs the rip command on images built from a known bank and checks the exit code, both output
 * streams and the files left on disk. The fixture places the same demo bank twice in an image, so
 * each ripped file can be compared byte for byte with the builder's own control or table data. A
 * run prints one path per file written, control file before table file, and the tests check that
 * order too. Directory listings then show that a run which fails or finds nothing leaves no stray
 * file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

// The names in a directory, to show what a run wrote and what it left alone.
std::set<std::string> Names(const std::string& dir) {
    // A sorted set, because directory_iterator gives entries in no particular order; the tests can
    // then compare whole listings.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// The demo bank at an aligned offset and at an odd one, so that the second bank's table
// starts out of step with the image's groups of four.
struct Fixture {
    // Declared per test, so runs cannot see each other's outputs and a full listing of the folder
    // is predictable.
    TempDir dir;
    BuiltBank bank = BuildBank(DemoBankSpec());
    // Writes the image anew on each call and returns its path. A second call with the same name
    // replaces the file, so a test that needs several images at once must pass different names.
    std::string Image(int mode, const std::string& name = "demo.v64") {
        ByteVec stretch = bank.Stretch();
        std::string path = dir / name;
        WriteFile(path, BuildImage(200000, {{0x1000, stretch}, {130001, stretch}}, mode));
        return path;
    }
};

TEST(CliRip, WritesTheBuildersDataInEveryByteOrder) {
    Fixture f;
    for (int mode : {0, 1, 2, 3, 4}) {
        // The image's name is the stem of the output names, so a number per mode keeps the
        // expected paths of each pass distinct.
        std::string image = f.Image(mode, "image" + std::to_string(mode) + ".v64");
        std::string out = f.dir / ("out" + std::to_string(mode));
        // The folder must exist before the run: rip does not make it, and a missing one is an
        // error, as ReportsErrorsAndUsage shows.
        std::filesystem::create_directory(out);
        ProcessResult r = RunCli({"rip", image, "--fixed-lengths", "--out", out});
        EXPECT_EQ(r.exitCode, 0) << "mode " << mode;
        EXPECT_EQ(r.err, "");
        // The CLI joins the folder and the name with the system's separator.
        std::string stem = out + kSeparator + "image" + std::to_string(mode);
        EXPECT_EQ(Lines(r.out), (std::vector<std::string>{stem + "[00].ctl", stem + "[00].tbl",
                                                          stem + "[01].ctl", stem + "[01].tbl"}))
            << "mode " << mode;
        // Both copies came from one bank, so both pairs must match the same bytes, whatever the
        // image's byte order and the copy's alignment.
        for (const char* index : {"[00]", "[01]"}) {
            EXPECT_EQ(ReadFile(stem + index + ".ctl"), f.bank.ctl) << "mode " << mode << index;
            EXPECT_EQ(ReadFile(stem + index + ".tbl"), f.bank.tbl) << "mode " << mode << index;
        }
    }
}

TEST(CliRip, WritesBesideTheImageUnderTheDefaultNames) {
    Fixture f;
    std::string image = f.Image(2);
    ProcessResult r = RunCli({"rip", image, "--fixed-lengths", "--line", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, f.dir / "demo[01].ctl\n" + f.dir / "demo[01].tbl\n");
    // Checked before the next run, which adds the [00] pair to the same folder.
    EXPECT_EQ(Names(f.dir.path()),
              (std::set<std::string>{"demo.v64", "demo[01].ctl", "demo[01].tbl"}));
    EXPECT_EQ(ReadFile(f.dir / "demo[01].tbl"), f.bank.tbl);

    // A relative image path gives relative names, written under the current directory.
    ProcessResult relative =
        RunCli({"rip", "demo.v64", "--fixed-lengths", "--line", "0"}, f.dir.path());
    EXPECT_EQ(relative.exitCode, 0);
    EXPECT_EQ(relative.out, "demo[00].ctl\ndemo[00].tbl\n");
    EXPECT_EQ(ReadFile(f.dir / "demo[00].ctl"), f.bank.ctl);
}

TEST(CliRip, RipsTheChosenLinesOnceEachInListOrder) {
    Fixture f;
    std::string image = f.Image(4);
    std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    // The lines are asked for as 1, 0, 1 but ripped as 0, 1: the request is treated as a set, and
    // the repeated 1 gives no second pair. This run uses the default lengths, so only the names
    // are checked, not the bytes.
    ProcessResult r =
        RunCli({"rip", image, "--line", "1", "--line", "0", "--line", "1", "--out", out});
    EXPECT_EQ(r.exitCode, 0);
    const std::string stem = out + kSeparator + "demo";
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{stem + "[00].ctl", stem + "[00].tbl",
                                                      stem + "[01].ctl", stem + "[01].tbl"}));
}

TEST(CliRip, AnErrorMidRipKeepsWhatWasWritten) {
    Fixture f;
    ByteVec stretch = f.bank.Stretch();
    // The second bank's control data ends 10 bytes before the image does; its table is cut.
    const std::size_t size = 200000;
    // With the demo bank's 724 control bytes this is 200000 - 724 - 10 = 199266. The control data
    // fits whole, but only 10 bytes remain for a table of 177.
    const int64_t cut = static_cast<int64_t>(size - f.bank.ctl.size() - 10);
    WriteFile(f.dir / "cut.v64", BuildImage(size, {{0x1000, stretch}, {cut, stretch}}, 3));
    ProcessResult r = RunCli({"rip", "--fixed-lengths", f.dir / "cut.v64"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + f.dir / "cut.v64" + ": Lesen nach Dateiende (EOF).\n");
    // Paths are printed as files are finished, so stdout lists the three good files and stops
    // before the table that failed.
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{f.dir / "cut[00].ctl", f.dir / "cut[00].tbl",
                                                      f.dir / "cut[01].ctl"}));
    EXPECT_EQ(ReadFile(f.dir / "cut[00].tbl"), f.bank.tbl);
    EXPECT_EQ(ReadFile(f.dir / "cut[01].ctl"), f.bank.ctl);
    // The failed copy leaves no file, not even a part of one.
    EXPECT_EQ(Names(f.dir.path()),
              (std::set<std::string>{"cut.v64", "cut[00].ctl", "cut[00].tbl", "cut[01].ctl"}));
}

TEST(CliRip, NoBankFoundWritesNothing) {
    TempDir dir;
    // No stretch is placed in the image, so the search has nothing to find.
    WriteFile(dir / "empty.v64", BuildImage(70000, {}, 3));
    ProcessResult r = RunCli({"rip", dir / "empty.v64"});
    // Finding no bank is a valid result and not a failure: the notice goes to stderr and stdout
    // stays empty for scripts.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "No sound bank was found !\n");
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"empty.v64"});
}

TEST(CliRip, ReportsErrorsAndUsage) {
    Fixture f;
    std::string image = f.Image(1);
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string err;  // exact for errors, the start for usage errors
    } cases[] = {
        {{"rip", f.dir / "none.v64"},
         1,
         "bankhaul-cli: " + f.dir / "none.v64" + ": Datei nicht gefunden.\n"},
        {{"rip", image, "--out", f.dir / "missing"},
         1,
         "bankhaul-cli: " + f.dir / "missing" + kSeparator +
             "demo[00].ctl: Ungültiger Dateiname.\n"},
        {{"rip", image, "--line", "2"}, 2, "--line 2 is not a found-bank line (2 found)"},
        {{"rip", image, "--line", "0", "--line", "-1"}, 2, "--line takes"},
        {{"rip", image, "--line", "x"}, 2, "--line takes"},
        {{"rip", image, "--line"}, 2, "option '--line' needs a value (N)"},
        {{"rip", image, "--out"}, 2, "option '--out' needs a value (DIR)"},
        {{"rip", image, "--out", "a", "--out", "b"}, 2, "option '--out' may be given once"},
        {{"rip", image, "--bogus"}, 2, "unknown option '--bogus'"},
        {{"rip"}, 2, "expects IMAGE"},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunCli(c.args);
        // The last argument names the case in a failure message, since the loop's checks share the
        // same source lines.
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, "");
        if (c.exitCode == 1) {
            EXPECT_EQ(r.err, c.err);
        } else {
            EXPECT_TRUE(IsUsageError(r, "rip", c.err));
        }
    }
    // One listing after all the cases is enough: had any of them written beside the image, the
    // extra name would still be there.
    EXPECT_EQ(Names(f.dir.path()), std::set<std::string>{"demo.v64"});
}

}  // namespace
}  // namespace bh::test
