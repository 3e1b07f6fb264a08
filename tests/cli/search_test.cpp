/*
 * Runs the search command on built images and checks the lines it prints, its error messages and
 * its exit codes. The found-bank lines are compared as literal text, which pins down the offsets,
 * lengths and digit counts. The last test goes through a shell instead of RunCli, because it needs
 * stdout tied to a device that refuses writes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/process.h"

namespace bh::test {
namespace {

TEST(CliSearch, ListsBanksInEveryByteOrder) {
    TempDir dir;
    BuiltBank bank = BuildBank(DemoBankSpec());
    ByteVec stretch = bank.Stretch();
    for (int mode : {0, 1, 2, 3, 4}) {
        std::string image = dir / ("image" + std::to_string(mode) + ".v64");
        // The odd offset 130001 is 0x1FBD1, which is what the second expected line shows.
        WriteFile(image, BuildImage(200000, {{0x1000, stretch}, {130001, stretch}}, mode));
        ProcessResult r = RunCli({"search", "--fixed-lengths", image});
        EXPECT_EQ(r.exitCode, 0) << "mode " << mode;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out,
                  "Found : $00001000  Ctl : $02D4  Tbl : $0000B1\n"
                  "Found : $0001FBD1  Ctl : $02D4  Tbl : $0000B1\n")
            << "mode " << mode;
    }
}

TEST(CliSearch, ReportsErrorsAndUsage) {
    TempDir dir;
    EXPECT_TRUE(IsMissingFile(RunCli({"search", dir / "none.v64"}), dir / "none.v64"));

    // Two bytes are fewer than the four of an image header, so the read fails before any search
    // begins.
    WriteFile(dir / "short.v64", {0x80, 0x37});
    ProcessResult tiny = RunCli({"search", dir / "short.v64"});
    EXPECT_EQ(tiny.exitCode, 1);
    EXPECT_EQ(tiny.err, "bankhaul-cli: " + dir / "short.v64" + ": Lesen nach Dateiende (EOF).\n");

    EXPECT_TRUE(IsUsageError(RunCli({"search"}), "search", "expects IMAGE..."));
}

// Lines that never reached stdout are a failed command, not a success: a script would go on
// with a list it never got.
TEST(CliSearch, AStdoutThatTakesNothingIsAFullDisk) {
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full as stdout; Windows has no device that refuses writes";
#else
    TempDir dir;
    BuiltBank bank = BuildBank(DemoBankSpec());
    const std::string image = dir / "game.v64";
    // The search case has to find something here: with no line to print, nothing would be written
    // to stdout and no write could fail.
    WriteFile(image, BuildImage(100000, {{0x1000, bank.ctl}}, 1));
    const std::string err = dir / "err.txt";
    for (const std::string& args : {std::string("search '") + image + "'", std::string("--help")}) {
        SCOPED_TRACE(args);
        // /dev/full fails each write as a full disk does. The quotes keep paths with spaces whole,
        // and stderr goes to a file because std::system hands back only a status.
        const std::string command =
            std::string("'") + BANKHAUL_CLI_PATH + "' " + args + " >/dev/full 2>'" + err + "'";
        const int status = std::system(command.c_str());
        // The value is a wait status; WEXITSTATUS means something only once WIFEXITED has shown a
        // normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const ByteVec text = ReadFile(err);
        EXPECT_EQ(std::string(text.begin(), text.end()),
                  "bankhaul-cli: Kapazität der Diskette/Festplatte erschöpft.\n");
    }
#endif
}

}  // namespace
}  // namespace bh::test
