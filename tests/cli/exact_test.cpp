// search --exact, rip --exact and info --exact, run as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli/cli_test.h"
#include "support/bank_compiler.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

std::string Hex8(int64_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(v));
    return text;
}

// Two banks: one with its table before it, one with drums, raw sounds only and its table after.
struct TwoBanks {
    TempDir dir;
    CompiledBank first = CompileBank(SimplePlan({.instruments = 4, .sounds = 2}));
    CompiledBank second =
        CompileBank(SimplePlan({.instruments = 1, .percussion = true, .raw = true}));
    PlacedBank a, b;
    std::string image = dir / "game.v64";

    TwoBanks() {
        RomLayout rom;
        a = rom.AddBank(first, TablePlace::Before);
        b = rom.AddBank(second, TablePlace::After);
        // Room behind the banks, so that the measure without --exact copies its stretches too.
        WriteFile(image, rom.Build(static_cast<std::size_t>(rom.End()) + 0x10000, 4));
    }
};

TEST(CliExact, SearchAndRipWriteTheFilesTheImageWasBuiltFrom) {
    TwoBanks f;
    const ProcessResult search = RunCli({"search", "--exact", f.image});
    ASSERT_EQ(search.exitCode, 0) << search.err;
    const std::vector<std::string> lines = Lines(search.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Found : $" + Hex8(f.a.ctl) + "  Ctl : $" +
                            Hex8(static_cast<int64_t>(f.first.ctl.size())).substr(4) + "  Tbl : $" +
                            Hex8(static_cast<int64_t>(f.first.tbl.size())).substr(2) +
                            "  Table at : $" + Hex8(f.a.tbl));
    // Raw sounds cannot be told from other bytes: the line says where it assumed the table.
    EXPECT_EQ(lines[1].substr(lines[1].size() - 30), "Table at : $" + Hex8(f.b.tbl) + " (assumed)");
    // The same banks as without --exact.
    EXPECT_EQ(Lines(RunCli({"search", f.image}).out).size(), 2u);
    const ProcessResult json = RunCli({"search", "--exact", "--json", f.image});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"tableAt\": " + std::to_string(f.a.tbl) + ","), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"tableAssumed\": true"), std::string::npos);

    const std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    const ProcessResult rip = RunCli({"rip", f.image, "--exact", "--out", out});
    ASSERT_EQ(rip.exitCode, 0) << rip.err;
    const std::string stem = out + kSeparator + "game";
    EXPECT_EQ(Lines(rip.out), (std::vector<std::string>{stem + "[00].ctl", stem + "[00].tbl",
                                                        stem + "[01].ctl", stem + "[01].tbl"}));
    EXPECT_EQ(ReadFile(stem + "[00].ctl"), f.first.ctl);
    EXPECT_EQ(ReadFile(stem + "[00].tbl"), f.first.tbl);
    EXPECT_EQ(ReadFile(stem + "[01].ctl"), f.second.ctl);
    EXPECT_EQ(ReadFile(stem + "[01].tbl"), f.second.tbl);

    // So does the rip with no option; the fixed measure copies the first bank's table from
    // behind its control data.
    const ProcessResult byDefault = RunCli({"rip", f.image, "--line", "1", "--out", out});
    ASSERT_EQ(byDefault.exitCode, 0);
    EXPECT_EQ(ReadFile(stem + "[01].tbl"), f.second.tbl);
    const ProcessResult plain =
        RunCli({"rip", f.image, "--fixed-lengths", "--line", "0", "--out", out});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_NE(ReadFile(stem + "[00].tbl"), f.first.tbl);
}

TEST(CliExact, InfoListsTheExtentAndEveryOffsetLeadingOutOfTheFile) {
    TempDir dir;
    const CompiledBank c = CompileBank(SimplePlan({.instruments = 2, .percussion = true}));
    const std::string ctl = dir / "bank.ctl";
    WriteFile(ctl, c.ctl);
    ProcessResult r = RunCli({"info", ctl, "--exact"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string size = Hex8(static_cast<int64_t>(c.ctl.size()));
    const std::string table = Hex8(static_cast<int64_t>(c.tbl.size()));
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "Ctl length  : $" + size + " (" + std::to_string(c.ctl.size()) + " bytes)",
                  "Tbl length  : $" + table + " (" + std::to_string(c.tbl.size()) + " bytes)",
                  "File length : $" + size + " (" + std::to_string(c.ctl.size()) + " bytes)",
                  "Banks : 1  Instruments : 3  Sounds : 5  Wave tables : 4",
                  "Every reference lies inside the file"}));

    // The percussion's keymap moved past the end of the file, and the file as long as the
    // measure with fixed amounts makes it.
    Bytes poked{c.ctl};
    poked.Resize(c.ctl.size() + 504);
    const int32_t drum = c.soundAt.back();
    poked.BE32(static_cast<std::size_t>(drum + 4), 0x00100000);
    WriteFile(ctl, poked.data);
    r = RunCli({"info", "--exact", ctl});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "The file holds 504 bytes past its last record");
    EXPECT_EQ(lines[5], "Not followed : Keymap at $00100000 from Sound at $" + Hex8(drum) +
                            " (outside the file)");

    r = RunCli({"info", "--exact"});
    EXPECT_EQ(r.exitCode, 2);
    r = RunCli({"info", dir / "missing.ctl", "--exact"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + dir / "missing.ctl" + ": Datei nicht gefunden.\n");
}

// A bank whose table the locator cannot tell (raw sounds only, far from its control data): the
// user gives the place, and the rip copies the table from there, its length as measured.
TEST(CliExact, TableAtCopiesTheTableFromTheGivenPlace) {
    TempDir dir;
    const CompiledBank bank = CompileBank(SimplePlan({.instruments = 2, .raw = true}));
    RomLayout rom;
    const int64_t ctl = rom.Add(bank.ctl);
    rom.Skip(0x4000);
    const int64_t tbl = rom.Add(bank.tbl);
    const std::string image = dir / "game.v64";
    WriteFile(image, rom.Build(static_cast<std::size_t>(rom.End()) + 0x100, 2));
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    const std::string stem = out + kSeparator + "game[00]";

    const ProcessResult search = RunCli({"search", "--json", image});
    EXPECT_NE(search.out.find("\"tableReason\": \"the bank's sounds hold no ADPCM"),
              std::string::npos)
        << search.out;
    // "$HEX" is read as these are (ParseOffsetText's tests); a shell would need it quoted.
    for (const std::string& at : {"0x" + Hex8(tbl), std::to_string(tbl)}) {
        SCOPED_TRACE(at);
        std::filesystem::remove(stem + ".tbl");
        const ProcessResult r = RunCli({"rip", image, "--line", "0", "--table-at", at, "-o", out});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(stem + ".ctl"), bank.ctl);
        EXPECT_EQ(ReadFile(stem + ".tbl"), bank.tbl);
    }
    const ProcessResult json = RunCli(
        {"rip", image, "--line", "0", "--table-at", std::to_string(tbl), "-o", out, "--json"});
    EXPECT_NE(json.out.find("\"tableSet\": true"), std::string::npos) << json.out;

    // A table past the image's end: an error before either file is written.
    const std::string fresh = dir / "fresh";
    std::filesystem::create_directory(fresh);
    const ProcessResult past =
        RunCli({"rip", image, "--line", "0", "--table-at", std::to_string(rom.End()), "-o", fresh});
    EXPECT_EQ(past.exitCode, 1);
    EXPECT_NE(past.err.find(image + ": Tabelle reicht über das Abbild hinaus ($" + Hex8(rom.End())),
              std::string::npos)
        << past.err;
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
    (void)ctl;

    const struct {
        std::vector<std::string> args;
        std::string err;
    } usage[] = {
        {{"rip", image, "--table-at", "0x10"}, "--table-at needs exactly one --line"},
        {{"rip", image, "--line", "0", "--line", "1", "--table-at", "0x10"},
         "--table-at needs exactly one --line"},
        {{"rip", image, "--line", "0", "--table-at", "12ab"}, "--table-at takes an offset"},
        {{"rip", image, image, "--line", "0", "--table-at", "16"}, "--table-at takes one image"},
        {{"rip", image, "--sequences", "--line", "0", "--table-at", "16"},
         "--sequences does not take --table-at"},
        {{"search", image, "--fixed-lengths", "--exact"}, "--fixed-lengths does not take --exact"},
        {{"rip", image, "--fixed-lengths", "--exact"}, "--fixed-lengths does not take --exact"},
        {{"search", image, "--fixed-lengths", "--sequences"},
         "--sequences does not take --fixed-lengths"},
        {{"rip", image, "--fixed-lengths", "--sequences"},
         "--sequences does not take --fixed-lengths"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(c.err);
        const ProcessResult r = RunCli(c.args);
        EXPECT_TRUE(IsUsageError(r, c.args[0], c.err)) << r.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(fresh));
}

// Two images of one stem ripped into one folder would overwrite each other's files: nothing is
// written, and both are named.
TEST(CliExact, ImagesWhoseFilesCollideAreRefusedBeforeAnythingIsWritten) {
    TwoBanks f;
    std::filesystem::create_directory(f.dir / "b");
    const std::string other = f.dir / "b/game.z64";
    std::filesystem::copy_file(f.image, other);
    const std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    for (const bool sequences : {false, true}) {
        std::vector<std::string> args = {"rip", f.image, other, "-o", out};
        if (sequences) args.push_back("--sequences");
        const ProcessResult r = RunCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "bankhaul-cli: Abbilder ergäben Dateien gleichen Namens ('" + f.image +
                             "' und '" + other + "': " + out + kSeparator +
                             "game[NN].*; nichts geschrieben).\n");
        EXPECT_TRUE(std::filesystem::is_empty(out));
    }
    // Beside their images, in folders of their own, they do not collide.
    const ProcessResult apart = RunCli({"rip", f.image, other});
    EXPECT_EQ(apart.exitCode, 0) << apart.err;
}

// A table file or an image given where a control file belongs gets a word on stderr; the
// command then does what it did.
TEST(CliExact, CommandsOnAFileThatIsNoBankFileWarn) {
    TwoBanks f;
    const std::string tbl = f.dir / "bank.tbl";
    const std::string ctl = f.dir / "bank.ctl";
    WriteFile(tbl, f.first.tbl);
    WriteFile(ctl, f.first.ctl);
    const std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    const std::string warning =
        "bankhaul-cli: " + tbl + ": warning: not a bank file (it does not begin with 42 31)\n";
    const std::vector<std::string> commands[] = {
        {"info", tbl},
        {"info", "--exact", tbl},
        {"extract", tbl, tbl, "-o", out},
        {"sf2", tbl, tbl, f.dir / "x.sf2"},
        {"sfz", tbl, tbl, f.dir / "sfz"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> good = args;
        *std::find(good.begin(), good.end(), tbl) = ctl;
        const ProcessResult asBank = RunCli(good);
        EXPECT_EQ(asBank.err.find("warning"), std::string::npos) << asBank.err;
        // The warning is the same in both faces.
        for (const bool json : {false, true}) {
            std::vector<std::string> run = args;
            if (json) run.push_back("--json");
            const ProcessResult r = RunCli(run);
            EXPECT_EQ(r.err.substr(0, warning.size()), warning) << json;
        }
    }
    // The exit status is what it was: info lists whatever the file holds.
    EXPECT_EQ(RunCli({"info", tbl}).exitCode, 0);
}

}  // namespace
}  // namespace bh::test
