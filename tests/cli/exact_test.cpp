// search --exact, rip --exact and info --exact, run as a user runs them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/bank_compiler.h"
#include "support/platform.h"
#include "support/process.h"

namespace bh::test {
namespace {

ProcessResult Cli(const std::vector<std::string>& args) {
    return RunProcess(BANKHAUL_CLI_PATH, args);
}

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
    const ProcessResult search = Cli({"search", "--exact", f.image});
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
    EXPECT_EQ(Lines(Cli({"search", f.image}).out).size(), 2u);
    const ProcessResult json = Cli({"search", "--exact", "--json", f.image});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_NE(json.out.find("\"tableAt\": " + std::to_string(f.a.tbl) + ","), std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\"tableAssumed\": true"), std::string::npos);

    const std::string out = f.dir / "out";
    std::filesystem::create_directory(out);
    const ProcessResult rip = Cli({"rip", f.image, "--exact", "--out", out});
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
    const ProcessResult byDefault = Cli({"rip", f.image, "--line", "1", "--out", out});
    ASSERT_EQ(byDefault.exitCode, 0);
    EXPECT_EQ(ReadFile(stem + "[01].tbl"), f.second.tbl);
    const ProcessResult plain =
        Cli({"rip", f.image, "--fixed-lengths", "--line", "0", "--out", out});
    ASSERT_EQ(plain.exitCode, 0);
    EXPECT_NE(ReadFile(stem + "[00].tbl"), f.first.tbl);
}

TEST(CliExact, InfoListsTheExtentAndEveryOffsetLeadingOutOfTheFile) {
    TempDir dir;
    const CompiledBank c = CompileBank(SimplePlan({.instruments = 2, .percussion = true}));
    const std::string ctl = dir / "bank.ctl";
    WriteFile(ctl, c.ctl);
    ProcessResult r = Cli({"info", ctl, "--exact"});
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
    r = Cli({"info", "--exact", ctl});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "The file holds 504 bytes past its last record");
    EXPECT_EQ(lines[5], "Not followed : Keymap at $00100000 from Sound at $" + Hex8(drum) +
                            " (outside the file)");

    r = Cli({"info", "--exact"});
    EXPECT_EQ(r.exitCode, 2);
    r = Cli({"info", dir / "missing.ctl", "--exact"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: " + dir / "missing.ctl" + ": Datei nicht gefunden.\n");
}

}  // namespace
}  // namespace bh::test
