/*
 * Runs extract --decode on a small bank whose samples are known and compares the exit status, both
 * output streams and the written files. The fixture builds the bank anew for each test, with an
 * ADPCM sound, two raw ones and one of an unknown kind, and keeps the samples that the WAV files
 * must hold. The tests then cover the plain run, an output name that leads to an input, the
 * percussion with a sound that has to be skipped, and the format options that may go with
 * --decode.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "cli/cli_test.h"
#include "support/builders.h"
#include "support/decode_bank.h"
#include "support/process.h"
#include "support/vadpcm_encoder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// Instrument 1: an ADPCM sound and a raw one. The second instrument is handed over to the
// bank's Percussion offset: a raw sound and one of an unknown kind.
class CliDecode : public CliFiles {
  protected:
    EncodedAdpcm adpcm;
    // Both ends of the 16-bit range and a value whose two bytes differ, so that clipping or
    // swapped bytes would show in the file.
    std::vector<int16_t> raw = {-32768, 300, 32767};
    std::vector<int16_t> drum = {9, -9};

    // The base's SetUp comes first because it creates the folder "work" that the program runs in.
    void SetUp() override {
        CliFiles::SetUp();
        BookSpec book{1, 2, std::vector<int16_t>(16, 0)};
        for (int i = 0; i < 8; ++i) book.coefs[static_cast<std::size_t>(8 + i)] = 1800;
        std::vector<int16_t> signal(48);
        for (std::size_t k = 0; k < signal.size(); ++k) {
            // The amplitude of 15000 keeps every value within int16_t, so the cast cannot
            // overflow.
            signal[k] = static_cast<int16_t>(15000 * std::cos(0.2 * static_cast<double>(k)));
        }
        adpcm = EncodeAdpcm(signal, book);

        BankSpec plan;
        plan.sampleRate = 16000;
        plan.instruments.resize(2);
        plan.instruments[0].sounds.resize(2);
        plan.instruments[0].sounds[1].typ = 1;
        plan.instruments[1].sounds.resize(2);
        plan.instruments[1].sounds[0].typ = 1;
        plan.instruments[1].sounds[1].typ = 3;
        // One entry for each sound in the plan's order, instrument by instrument. Only the ADPCM
        // sound brings a codebook.
        BuiltBank bank = BuildDecodeBank(plan, {{adpcm.frames, CodebookRecord(book), {}},
                                                {Raw16Bytes(raw), {}, {}},
                                                {Raw16Bytes(drum), {}, {}},
                                                {ByteVec(4), {}, {}}});
        // InstCount 1, and the second InstArray entry moves to the Percussion offset.
        bank.ctl[17] = 1;
        // Bytes 32 to 35 hold the second entry and 24 to 27 the Percussion offset. The old entry
        // stays where it was, but now lies beyond the count of 1.
        std::copy(bank.ctl.begin() + 32, bank.ctl.begin() + 36, bank.ctl.begin() + 24);
        WriteBank(bank.ctl, bank.tbl);
    }

    // The options land behind the two operands and --decode. args is taken by value, so the
    // insertion leaves the caller's list alone.
    ProcessResult Decode(std::vector<std::string> args) {
        args.insert(args.begin(), {"extract", ctl, tbl, "--decode"});
        return Cli(args);
    }
};

TEST_F(CliDecode, WritesPlayableFilesAndExitsZero) {
    ProcessResult r = Decode({});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out), std::vector<std::string>({"Sound_1_1.wav", "Sound_1_2.wav"}));
    // Compared with the encoder's own decoded samples, not with the cosine, because ADPCM loses
    // precision.
    EXPECT_EQ(ReadFile(work + "/Sound_1_1.wav"), PcmWavFile(16000, adpcm.decoded));
    EXPECT_EQ(ReadFile(work + "/Sound_1_2.wav"), PcmWavFile(16000, raw));
    // Without --percussion the drums are neither written nor reported, which is why the unknown
    // kind does not spoil the exit status above.
    EXPECT_FALSE(fs::exists(work + "/Sound_P_1.wav"));
}

// The decoded WAV goes through the same check as every output: a name that leads to an input,
// checked with all the others before the first file is written.
TEST_F(CliDecode, NeverWritesOverAnInput) {
    std::error_code ec;
    // The link takes the name of the second output, not the first. If names were checked only as
    // each file is written, Sound_1_1.wav would already exist by then.
    fs::create_hard_link(tbl, work + "/Sound_1_2.wav", ec);
    if (ec) GTEST_SKIP() << "no hard links here";
    const ByteVec table = ReadFile(tbl);
    ProcessResult r = Decode({});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bankhaul-cli: Sound_1_2.wav: Ausgabedatei ist eine Eingabedatei.\n");
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(work + "/Sound_1_1.wav"));
    EXPECT_EQ(ReadFile(tbl), table);
}

TEST_F(CliDecode, PercussionAndSkippedSoundsExitOne) {
    ProcessResult r = Decode({"--percussion"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Sound_P_2: unknown sample type 3\n");
    EXPECT_EQ(Lines(r.out),
              std::vector<std::string>({"Sound_1_1.wav", "Sound_1_2.wav", "Sound_P_1.wav"}));
    EXPECT_EQ(ReadFile(work + "/Sound_P_1.wav"), PcmWavFile(16000, drum));
    EXPECT_FALSE(fs::exists(work + "/Sound_P_2.wav"));

    // The reason names the sound without its directory.
    r = Decode({"--make-dirs", "--percussion"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Sound_P_2: unknown sample type 3\n");
    // With --make-dirs and no output folder, the bank's folder appears beside the input files, not
    // in "work", and the printed paths are full ones.
    const std::string bankDir = dir / "game_Bank";
    EXPECT_EQ(Lines(r.out), std::vector<std::string>({bankDir + "/Inst_1/Sound_1_1.wav",
                                                      bankDir + "/Inst_1/Sound_1_2.wav",
                                                      bankDir + "/Perc/Sound_P_1.wav"}));
    EXPECT_EQ(ReadFile(bankDir + "/Perc/Sound_P_1.wav"), PcmWavFile(16000, drum));
}

TEST_F(CliDecode, TakesNoOtherFormat) {
    for (const char* format : {"--raw", "--aifc"}) {
        ProcessResult r = Decode({format});
        EXPECT_TRUE(IsUsageError(r, "extract", "--decode writes WAV files only")) << format;
    }
    // Naming the format that --decode writes anyway is accepted.
    ProcessResult wav = Decode({"--wav"});
    EXPECT_EQ(wav.exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(work + "/Sound_1_1.wav"));
}

}  // namespace
}  // namespace bh::test
