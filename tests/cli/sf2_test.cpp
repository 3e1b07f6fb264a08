#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/instrument_bank.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/sf2_reader.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

class CliInstruments : public CliFiles {
  protected:
    void SetUp() override {
        CliFiles::SetUp();
        const InstrumentBank bank = BuildInstrumentBank();
        WriteBank(bank.ctl, bank.tbl);
    }
};

const std::vector<std::string> kPresetLines = {"Inst_1: 3 zones", "Perc: 1 zone",
                                               "Bank_2/Inst_1: 2 zones"};
const std::string kSkipLines =
    "Sound_1_4: empty key range 80..70\nSound_1_5: unknown sample type 9\n";

TEST_F(CliInstruments, Sf2WritesTheFileAndExitsOneForWhatItLeftOut) {
    const ProcessResult r = RunCli({"sf2", ctl, tbl, dir / "out.sf2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), kPresetLines);
    EXPECT_EQ(r.err, kSkipLines);
    const Sf2File f = ReadSf2(ReadFile(dir / "out.sf2"));
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(f.presets.size(), 3u);
}

TEST_F(CliInstruments, KeyPerSoundAndSfz) {
    ProcessResult r = RunCli({"sf2", ctl, tbl, dir / "keys.sf2", "--key-per-sound"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Sound_1_5: unknown sample type 9\n");
    EXPECT_EQ(Lines(r.out)[0], "Inst_1: 4 zones");

    r = RunCli({"sfz", ctl, tbl, dir / "kit"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Lines(r.out), kPresetLines);
    EXPECT_EQ(r.err, kSkipLines);
    for (const char* file : {"kit/Inst_1.sfz", "kit/Perc.sfz", "kit/Bank_2/Inst_1.sfz",
                             "kit/samples/Sound_1_1.wav", "kit/samples/Sound_P_1.wav"}) {
        EXPECT_TRUE(fs::exists(FsPath(dir / file))) << file;
    }
}

TEST_F(CliInstruments, ErrorsAndWrongArguments) {
    WriteFile(dir / "old.sf2", {1, 2});
    ProcessResult r = RunCli({"sf2", ctl, dir / "no.tbl", dir / "old.sf2"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "bankhaul-cli: " + (dir / "no.tbl") + ": Datei nicht gefunden.\n");
    EXPECT_EQ(ReadFile(dir / "old.sf2"), ByteVec({1, 2}));

    // The output may not replace an input.
    const ByteVec control = ReadFile(ctl);
    r = RunCli({"sf2", ctl, tbl, ctl});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile(ctl), control);

    const std::vector<std::vector<std::string>> wrong = {{"sf2", ctl, tbl},
                                                         {"sfz", ctl, tbl},
                                                         {"sf2", ctl, tbl, "x.sf2", "--loud"},
                                                         {"sf2", ctl, tbl, ""}};
    for (const std::vector<std::string>& args : wrong) {
        r = RunCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.size();
        EXPECT_EQ(Lines(r.err).size(), 1u);
    }
    r = RunCli({"sf2", "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--key-per-sound"), std::string::npos);
    r = RunCli({"--help"});
    EXPECT_NE(r.out.find("sfz"), std::string::npos);
}

}  // namespace
}  // namespace bh::test
