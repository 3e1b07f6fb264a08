/*
 * Runs the extract command as a child process on the demo bank and checks its exit code, both
 * output streams and the files it leaves. Extract() supplies the fixture's control and table
 * paths; tests that need another table or too few operands call RunCli themselves. Expected sound
 * bytes come from the in-memory table, cut out by each sound's base and length.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/process.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// DemoBankSpec: instrument 1 with two sounds, an empty slot, instrument 3 with one sound.
class CliExtract : public CliBank {
  protected:
    ProcessResult Extract(std::vector<std::string> args) {
        // The operands go in before the test's own arguments, so {"--raw"} runs as extract CTL TBL
        // --raw and {"extra"} becomes a third operand.
        args.insert(args.begin(), {"extract", ctl, tbl});
        return Cli(args);
    }
};

TEST_F(CliExtract, WritesIntoTheCurrentDirectoryInEachFormat) {
    struct Case {
        std::vector<std::string> flags;
        std::string ext;
        // Bytes ahead of the sound data; what follows must be the table's bytes unchanged.
        std::size_t headSize;
    };
    const Case cases[] = {
        {{}, ".wav", 44},
        {{"--wav"}, ".wav", 44},
        {{"--aifc"}, ".aifc", 256},
        {{"--raw"}, ".raw", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        ProcessResult r = Extract(c.flags);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");
        // Names keep the slot number, so the empty slot 2 leaves a gap between 1 and 3.
        EXPECT_EQ(Lines(r.out), std::vector<std::string>({"Sound_1_1" + c.ext, "Sound_1_2" + c.ext,
                                                          "Sound_3_1" + c.ext}));
        for (const SoundPlace& s : bank.sounds) {
            const std::string name =
                "Sound_" + std::to_string(s.instrument) + "_" + std::to_string(s.sound) + c.ext;
            const ByteVec file = ReadFile(work + "/" + name);
            // Fatal on a mismatch, because the comparison below starts headSize bytes into the
            // file and must not begin past its end.
            ASSERT_EQ(file.size(), c.headSize + static_cast<std::size_t>(s.length)) << name;
            EXPECT_TRUE(std::equal(file.begin() + static_cast<std::ptrdiff_t>(c.headSize),
                                   file.end(), bank.tbl.begin() + s.base))
                << name;
        }
    }
    EXPECT_FALSE(fs::exists(dir / "game_Bank"));
}

TEST_F(CliExtract, MakeDirsNamesTheFilesFromTheTablePath) {
    ProcessResult r = Extract({"--make-dirs", "--aifc"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    // The table path less its extension, plus "_Bank".
    const std::string bankDir = dir / "game_Bank";
    EXPECT_EQ(Lines(r.out), std::vector<std::string>({bankDir + "/Inst_1/Sound_1_1.aifc",
                                                      bankDir + "/Inst_1/Sound_1_2.aifc",
                                                      bankDir + "/Inst_3/Sound_3_1.aifc"}));
    for (const std::string& line : Lines(r.out)) EXPECT_TRUE(fs::is_regular_file(line)) << line;
    // The empty slot gets its folder although no file is listed for it.
    EXPECT_TRUE(fs::is_directory(bankDir + "/Inst_2"));
    // Has to come before rel.tbl is copied into this folder.
    EXPECT_TRUE(fs::is_empty(work));

    // A relative table path forms a relative bank directory, under the current one.
    fs::copy_file(tbl, work + "/rel.tbl");
    r = RunCli({"extract", ctl, "rel.tbl", "--raw", "--make-dirs"}, work);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Lines(r.out).front(), "rel_Bank/Inst_1/Sound_1_1.raw");
    EXPECT_TRUE(fs::is_regular_file(work + "/rel_Bank/Inst_3/Sound_3_1.raw"));
}

TEST_F(CliExtract, PercussionAddsTheDrumSlot) {
    ProcessResult r = Extract({"--percussion", "--make-dirs", "--raw"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(Lines(r.out).size(), 3u);  // the demo bank's Percussion offset is 0
    EXPECT_TRUE(fs::is_directory(dir / "game_Bank/Perc"));
}

TEST_F(CliExtract, ReportsErrorsAndUsage) {
    EXPECT_TRUE(IsMissingFile(RunCli({"extract", ctl, dir / "none.tbl"}), dir / "none.tbl"));

    // Output made before the error stays and is listed.
    ByteVec shortTable(bank.tbl.begin(), bank.tbl.end() - 1);
    // One byte short: the first two sounds still read in full, the third does not. The table stays
    // short for the rest of the test.
    WriteFile(tbl, shortTable);
    ProcessResult eof = Extract({"--raw"});
    EXPECT_EQ(eof.exitCode, 1);
    EXPECT_EQ(Lines(eof.out), std::vector<std::string>({"Sound_1_1.raw", "Sound_1_2.raw"}));
    EXPECT_EQ(eof.err, "bankhaul-cli: " + tbl + ": Lesen nach Dateiende (EOF).\n");
    // Removes the two raw files, so that the last check sees only what the usage cases write.
    fs::remove_all(work);
    fs::create_directories(work);

    const struct {
        std::vector<std::string> flags;
        std::string says;
    } usages[] = {
        {{"--wav", "--raw"}, "takes one of --wav, --aifc and --raw"},
        {{"--decode", "--aifc"}, "--decode writes WAV files only"},
        {{"--loud"}, "unknown option '--loud'"},
        {{"extra"}, "unexpected operand 'extra'"},
    };
    for (const auto& u : usages) EXPECT_TRUE(IsUsageError(Extract(u.flags), "extract", u.says));
    // Extract() would add the missing table operand.
    EXPECT_TRUE(IsUsageError(RunCli({"extract", ctl}), "extract", "expects CTL TBL"));
    // Wrong arguments write nothing.
    EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
}  // namespace bh::test
