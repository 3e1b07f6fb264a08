/*
 * Runs the render command on built banks and checks the WAV files, the lines on stdout and stderr,
 * the exit codes and the JSON document. The fixture writes a sound bank of two instruments before
 * each test; a test adds its songs with Songs() or lays out sound and sequence banks in an image
 * of its own. TwoPrograms plays programs 0 and 1 and a third one the test picks, so a bank that
 * lacks a program shows it in the messages.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_test.h"
#include "common/file.h"
#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/platform.h"
#include "support/process.h"
#include "support/seq_builder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// A file in a folder as the command names it, with the system's separator.
std::string In(const std::string& folder, const std::string& name) {
    return folder + PathSeparator() + name;
}

uint32_t Le32(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

// Half a second of program 0 and of program 1, then a note on a program the bank lacks.
ByteVec TwoPrograms(uint8_t missing = 9) {
    // Song is given 96 ticks a quarter note, half a second at MIDI's default tempo. Nothing
    // selects program 0: the first note plays on the channel's default. The missing program gets
    // two notes, at 192 and 200, so that a test can tell a line for each cause from a line for
    // each note.
    SongTrack t{0,
                {{0, {0x90, 60, 100}},
                 {96, {0x80, 60, 0}},
                 {96, {0xC0, 1}},
                 {96, {0x90, 64, 100}},
                 {192, {0x80, 64, 0}},
                 {192, {0xC0, missing}},
                 {192, {0x90, 67, 100}},
                 {200, {0x80, 67, 0}},
                 {200, {0x90, 67, 100}},
                 {208, {0x80, 67, 0}}},
                208};
    return CompressSong(Song{96, {t}});
}

// 192 ticks are one second, two quarter notes of 96 at the default tempo. Long(30) holds its note
// for 5760 ticks.
ByteVec Long(uint64_t seconds) {
    SongTrack t{0, {{0, {0x90, 60, 100}}, {192 * seconds, {0x80, 60, 0}}}, 192 * seconds};
    return CompressSong(Song{96, {t}});
}

// sbk and out are built from dir, which the base class has ready before these members are
// initialised. The out folder starts empty, so Files(out) shows what the runs wrote.
struct RenderFixture : CliFiles {
    std::string sbk = dir / "game.sbk";
    std::string out = dir / "out";
    CompiledBank bank = CompileBank(SimplePlan({.instruments = 2}));

    void SetUp() override {
        CliFiles::SetUp();
        WriteBank(bank.ctl, bank.tbl);
        fs::create_directory(FsPath(out));
    }
    void Songs(const std::vector<ByteVec>& entries) { WriteFile(sbk, BuildSeqBank(entries)); }
    std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(FsPath(folder))) {
            names.push_back(PathText(e.path().filename()));
        }
        // directory_iterator promises no order, and the tests compare with sorted lists.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(RenderFixture, EachSongBecomesAStereoWavAndEachCauseOneLine) {
    // The empty second entry gives no file and no line but keeps its number, so the next song is
    // Seq_3.
    Songs({TwoPrograms(), {}, TwoPrograms()});
    const ProcessResult r = RunCli({"render", sbk, ctl, tbl, "--out", out, "--rate", "22050"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{In(out, "Seq_1.wav"), In(out, "Seq_3.wav")}));
    // Two notes on program 9, one line for the cause, for each song.
    EXPECT_EQ(r.err,
              "Seq_1: program 9: no instrument for it (Inst_10)\n"
              "Seq_3: program 9: no instrument for it (Inst_10)\n");
    EXPECT_EQ(Files(out), (std::vector<std::string>{"Seq_1.wav", "Seq_3.wav"}));
    const ByteVec wav = ReadFile(out + "/Seq_1.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(std::string(wav.begin() + 8, wav.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(wav[22], 2);             // stereo
    EXPECT_EQ(Le32(wav, 24), 22050u);  // the rate asked for
    // The head takes 44 bytes and the data size at 40 counts the rest; the RIFF size at 4 leaves
    // out the first 8 bytes.
    EXPECT_EQ(Le32(wav, 40), wav.size() - 44);
    EXPECT_EQ(Le32(wav, 4), wav.size() - 8);
    // A second and some of release: it ends when its last note has died away.
    EXPECT_GT(wav.size() - 44, 4u * 22050);
    // A stereo frame of 16-bit samples is 4 bytes, so 4 * 22050 bytes are one second; the two
    // limits are one and three seconds.
    EXPECT_LT(wav.size() - 44, 4u * 22050 * 3);
    int peak = 0;
    for (std::size_t i = 44; i + 1 < wav.size(); i += 2) {
        peak = std::max(peak, std::abs(static_cast<int16_t>(wav[i] | wav[i + 1] << 8)));
    }
    EXPECT_GT(peak, 100);
    // --song picks; the same song renders to the same bytes.
    const ProcessResult one =
        RunCli({"render", sbk, ctl, tbl, "-o", dir / "", "--song", "3", "--rate", "22050"});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    // Entries 1 and 3 hold the same song, so song 3 rendered alone must equal the first run's
    // Seq_1.wav.
    EXPECT_EQ(ReadFile(dir / "Seq_3.wav"), wav);
}

TEST_F(RenderFixture, UsageErrors) {
    Songs({TwoPrograms()});
    // The bank and the songs are valid, so each refusal comes from the arguments alone; start is
    // how its message has to begin.
    struct Case {
        std::vector<std::string> args;
        std::string start;
    } cases[] = {
        {{"render", sbk, ctl}, "takes an image, or a sequence bank"},
        {{"render", sbk, ctl, tbl, "--song", "0"}, "--song takes a song number"},
        {{"render", sbk, ctl, tbl, "--loops", "0"}, "--loops takes a number from 1 to 100"},
        {{"render", sbk, ctl, tbl, "--rate", "44100.5"}, "--rate takes a whole number"},
        {{"render", sbk, ctl, tbl, "--fade", "x"}, "--fade takes a number"},
        {{"render", sbk, ctl, tbl, "--bank", "1"}, "--bank needs an image"},
        {{"render", sbk, "--song", "1"}, "--song needs a sequence bank"},
        {{"render", sbk, ctl, tbl, "--out", ""}, "--out needs a folder"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(IsUsageError(RunCli(c.args), "render", c.start)) << c.start;
}

TEST_F(RenderFixture, FailuresWriteNothing) {
    Songs({TwoPrograms(), TwoPrograms()});
    ProcessResult r = RunCli({"render", sbk, ctl, dir / "missing.tbl", "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(IsErrorLine(r.err, "Datei nicht gefunden."));
    r = RunCli({"render", sbk, ctl, tbl, "-o", out, "--song", "3"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(IsErrorLine(r.err, "Sequenzbank hat dieses Lied nicht (Lied 3, sie hat 2)."));
    // The second song's name is the control file's: nothing is written, not even the first.
    const std::string named = out + "/Seq_2.wav";
    // The control file's bytes are put where song 2's output would go, and render then gets that
    // file as its input. The clash has to be seen before song 1 is written, or Seq_1.wav would
    // turn up in the folder.
    WriteFile(named, bank.ctl);
    r = RunCli({"render", sbk, named, tbl, "-o", out});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(IsErrorLine(r.err, "Ausgabedatei ist eine Eingabedatei.")) << r.err;
    EXPECT_EQ(Files(out), std::vector<std::string>{"Seq_2.wav"});
    EXPECT_EQ(ReadFile(named), bank.ctl);
}

TEST_F(RenderFixture, ASongLongerThanTheLimitIsRefusedBeforeAnything) {
    // Only the second song is too long. The folder must stay empty all the same, so the lengths
    // are checked before the first song is written.
    Songs({TwoPrograms(), Long(30)});
    ProcessResult r = RunCli({"render", sbk, ctl, tbl, "-o", out, "--max-seconds", "20"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(IsErrorLine(r.err,
                            "Seq_2: Lied spielt zu lange (mehr als 20 Sekunden) "
                            "(--max-seconds erlaubt mehr)."))
        << r.err;
    EXPECT_TRUE(Files(out).empty());
    r = RunCli({"render", sbk, ctl, tbl, "-o", out, "--max-seconds", "40", "--rate", "8000"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Files(out), (std::vector<std::string>{"Seq_1.wav", "Seq_2.wav"}));
}

TEST_F(RenderFixture, ADamagedSongIsPassedOverAndTheOthersWritten) {
    ByteVec damaged = TwoPrograms();
    damaged.resize(damaged.size() - 3);  // its track runs to the entry's end
    // Program 20 is Inst_21, as the names count from 1. A missing instrument goes into the song's
    // "skipped" and the song is still written; the damaged song counts in passedOver, and the exit
    // code is 1.
    Songs({damaged, TwoPrograms(20)});
    const ProcessResult r = RunCli({"render", sbk, ctl, tbl, "-o", out, "--json"});
    EXPECT_EQ(r.exitCode, 1);
    const auto doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["command"], "render");
    EXPECT_EQ(doc["passedOver"], 1);
    ASSERT_EQ(doc["songs"].size(), 2u);
    const auto& bad = doc["songs"][0];
    EXPECT_EQ(bad["entry"], 1);
    EXPECT_EQ(bad["written"], false);
    EXPECT_TRUE(bad["reason"].is_string());
    const auto& good = doc["songs"][1];
    EXPECT_EQ(good["written"], true);
    EXPECT_EQ(good["path"], In(out, "Seq_2.wav"));
    EXPECT_EQ(good["fades"], false);
    EXPECT_GT(good["seconds"].get<double>(), 1.0);
    EXPECT_GT(good["peak"].get<double>(), 0.0);
    EXPECT_LE(good["peak"].get<double>(), 1.0);
    EXPECT_EQ(good["skipped"],
              nlohmann::json::array({"program 20: no instrument for it (Inst_21)"}));
    // Neither --rate nor --loops was given, so these are the defaults.
    EXPECT_EQ(doc["rate"], 44100);
    EXPECT_EQ(doc["loops"], 2);
    EXPECT_EQ(Files(out), std::vector<std::string>{"Seq_2.wav"});
    // The reason is on stderr too.
    EXPECT_EQ(r.err.rfind("Seq_1: ", 0), 0u) << r.err;
}

TEST_F(RenderFixture, AnImagesSongsPlayThroughTheBankThatHoldsTheirPrograms) {
    // Two sound banks: the nearer holds one instrument, the farther two; the songs use two.
    const CompiledBank small = CompileBank(SimplePlan({.instruments = 1, .seed = 3}));
    RomLayout rom;
    rom.AddBank(bank, TablePlace::After);
    rom.Skip(0x4000);
    rom.AddBank(small, TablePlace::After);
    const int64_t seqAt = rom.Add(BuildSeqBank({TwoPrograms(1)}));
    const std::string image = dir / "game.v64";
    WriteFile(image, rom.Build(0, 1));
    ProcessResult r = RunCli({"render", image, "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
    EXPECT_NE(Lines(r.out)[0].find("(line 0) play through the bank at"), std::string::npos);
    EXPECT_NE(Lines(r.out)[0].find("(line 0)", 20), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.out)[1], In(out, "game[00]_Seq_1.wav"));
    EXPECT_EQ(r.err, "");
    // The document's pairing gives the same line, and its song the same file.
    const ProcessResult j = RunCli({"render", image, "-o", out, "--json"});
    EXPECT_EQ(j.exitCode, 0) << j.err;
    const auto pairs = nlohmann::json::parse(j.out)["pairs"];
    ASSERT_EQ(pairs.size(), 1u) << j.out;
    EXPECT_EQ(pairs[0]["seqOffset"], seqAt);
    EXPECT_EQ(pairs[0]["missingPrograms"], nlohmann::json::array());
    const auto hex = [](int64_t v) {
        char text[16];
        std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    EXPECT_EQ("Songs at $" + hex(pairs[0]["seqOffset"]) + " (line " + pairs[0]["seqLine"].dump() +
                  ") play through the bank at $" + hex(pairs[0]["bankOffset"]) + " (line " +
                  pairs[0]["bankLine"].dump() + ")",
              Lines(r.out)[0]);
    ASSERT_EQ(pairs[0]["songs"].size(), 1u);
    EXPECT_EQ(pairs[0]["songs"][0]["path"], Lines(r.out)[1]);
    // --bank chooses; the programs it lacks are named, their notes silent.
    r = RunCli({"render", image, "-o", out, "--bank", "1"});
    // A bank chosen by hand is used even if it lacks a program: that gives a message, not a
    // failure.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("the bank has no instrument for program 1; their notes are silent"),
              std::string::npos)
        << r.err;
    const ProcessResult chosen = RunCli({"render", image, "-o", out, "--bank", "1", "--json"});
    EXPECT_EQ(chosen.err, r.err);
    EXPECT_EQ(nlohmann::json::parse(chosen.out)["pairs"][0]["missingPrograms"],
              nlohmann::json::array({1}));
    r = RunCli({"render", image, "-o", out, "--bank", "2"});
    EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace bh::test
