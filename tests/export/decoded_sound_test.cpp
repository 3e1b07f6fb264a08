#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/error.h"
#include "common/file.h"
#include "export/decode.h"
#include "export/extract.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"
#include "support/decode_bank.h"
#include "support/vadpcm_encoder.h"

namespace bh::test {
namespace {

namespace fs = std::filesystem;

// Two predictors: none, and one that follows the last two samples' slope.
BookSpec SlopeBook() {
    BookSpec book;
    book.order = 2;
    book.predictors = 2;
    book.coefs.assign(32, 0);
    for (int i = 0; i < 8; ++i) {
        book.coefs[static_cast<std::size_t>(16 + i)] = static_cast<int16_t>(-1024 * (i + 1));
        book.coefs[static_cast<std::size_t>(24 + i)] = static_cast<int16_t>(1024 * (i + 2));
    }
    return book;
}

std::vector<int16_t> Sine(std::size_t n, double amplitude) {
    std::vector<int16_t> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        out[k] = static_cast<int16_t>(amplitude * std::sin(0.3 * static_cast<double>(k)));
    }
    return out;
}

ByteVec Cat(ByteVec a, const ByteVec& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The current directory is a fresh folder for the files the writer makes.
class DecodedSoundTest : public ::testing::Test {
  protected:
    TempDir dir;
    CurrentDirGuard guard;
    void SetUp() override { ChangeDir(dir.path()); }
};

TEST_F(DecodedSoundTest, DecidesWhatControlDataRulesBeforeTheOneRead) {
    Session session;
    const BookSpec one = {2, 1, std::vector<int16_t>(16, 0)};
    const ByteVec valid = CodebookRecord(one);
    const ByteVec invalid = CodebookRecord(0, 1, {});
    std::copy(valid.begin(), valid.end(), session.CtlImage.begin() + 200);
    std::copy(invalid.begin(), invalid.end(), session.CtlImage.begin() + 300);
    const ByteVec badFrame = Cat(PackFrame(1, 0, {}), PackFrame(1, 1, {}));
    struct Case {
        uint8_t typ;
        int32_t len;
        int32_t book;
        const char* reason;
        int reads;
    } cases[] = {
        {2, 18, 200, "unknown sample type 2", 0},
        {0, 18, 0, "no codebook", 0},
        {0, 18, 300, "invalid codebook (order 0, 1 predictor)", 0},
        // 16 samples for every 9 bytes would need a file of nearly 8 GiB.
        {0, 2147483647, 200, "decoded file would exceed 4 GiB", 0},
        {0, 18, 200, "frame 2 uses predictor 1 of 1", 1},
    };
    WriteFile("Sound_1_1.wav", {'o', 'l', 'd'});
    for (const Case& c : cases) {
        session.current.waveTable = {};
        session.current.waveTable.Typ = c.typ;
        session.current.waveTable.Len = c.len;
        session.current.waveTable.Book = c.book;
        int reads = 0;
        const SoundJob job{session, "Sound_1_1", [&] {
                               ++reads;
                               return badFrame;
                           }};
        EXPECT_EQ(WriteDecodedSound(job), std::optional<std::string>(c.reason)) << c.reason;
        EXPECT_EQ(reads, c.reads) << c.reason;
        EXPECT_EQ(ReadFile("Sound_1_1.wav"), ByteVec({'o', 'l', 'd'})) << c.reason;
    }
}

struct RunResult {
    int32_t skipped;
    std::vector<std::string> written, skips;
};

RunResult RunDecode(const BuiltBank& bank, const std::string& folder) {
    WriteFile(folder + "/b.ctl", bank.ctl);
    WriteFile(folder + "/b.tbl", bank.tbl);
    Session session;
    RunResult r;
    r.skipped = ExtractSamples(session, folder + "/b.ctl", folder + "/b.tbl", {.decode = true},
                               {[&](const std::string& l) { r.written.push_back(l); },
                                [&](const std::string& l) { r.skips.push_back(l); }});
    return r;
}

TEST_F(DecodedSoundTest, WritesEachSoundDecodedAndPassesOverWhatCannotBe) {
    const BookSpec book = SlopeBook();
    const EncodedAdpcm looped = EncodeAdpcm(Sine(40, 9000), book);
    const EncodedAdpcm plain = EncodeAdpcm(Sine(16, -20000), book);
    const std::vector<int16_t> raw = {1000, -2, 32767, -32768, 5};

    BankSpec plan;
    plan.sampleRate = 8000;
    InstrumentSpec decoded, skipped;
    decoded.sounds.resize(3);
    decoded.sounds[0].keymap.keyBase = 72;
    decoded.sounds[1].typ = kTypRaw16;
    decoded.sounds[1].keymap.keyBase = 200;
    skipped.sounds.resize(5);
    skipped.sounds[0].typ = 2;
    skipped.sounds[4].typ = kTypRaw16;
    plan.instruments = {decoded, skipped};
    const ByteVec adpcmBook = CodebookRecord(book);
    ByteVec badPredictor = Cat(PackFrame(0, 1, {}), PackFrame(0, 2, {}));
    const BuiltBank bank = BuildDecodeBank(
        plan, {
                  // Five bytes after the last whole frame, which would name predictor 15.
                  {Cat(looped.frames, ByteVec(5, 0xFF)), adpcmBook, LoopRecordBytes(4, 20, 3)},
                  {Cat(Raw16Bytes(raw), {0x7F}), {}, LoopRecordBytes(0, 5, kEndlessLoop)},
                  // A loop past the 16 samples is dropped.
                  {plain.frames, adpcmBook, LoopRecordBytes(0, 17, 1)},
                  {plain.frames, adpcmBook, {}},
                  {plain.frames, {}, {}},
                  {plain.frames, CodebookRecord(9, 1, {}), {}},
                  {badPredictor, adpcmBook, {}},
                  {Raw16Bytes(raw), {}, {}},
              });
    fs::create_directories("work");
    ChangeDir("work");
    for (int j = 1; j <= 4; ++j) WriteFile("Sound_2_" + std::to_string(j) + ".wav", {'o'});

    const RunResult r = RunDecode(bank, dir.path());
    EXPECT_EQ(r.skipped, 4);
    EXPECT_EQ(r.written, std::vector<std::string>(
                             {"Sound_1_1.wav", "Sound_1_2.wav", "Sound_1_3.wav", "Sound_2_5.wav"}));
    EXPECT_EQ(r.skips, std::vector<std::string>(
                           {"Sound_2_1: unknown sample type 2", "Sound_2_2: no codebook",
                            "Sound_2_3: invalid codebook (order 9, 1 predictor)",
                            "Sound_2_4: frame 2 uses predictor 2 of 2"}));
    EXPECT_EQ(ReadFile("Sound_1_1.wav"), PcmWavFile(8000, looped.decoded, WavLoop{4, 20, 4, 72}));
    EXPECT_EQ(ReadFile("Sound_1_2.wav"), PcmWavFile(8000, raw, WavLoop{0, 5, 0, 60}));
    EXPECT_EQ(ReadFile("Sound_1_3.wav"), PcmWavFile(8000, plain.decoded));
    EXPECT_EQ(ReadFile("Sound_2_5.wav"), PcmWavFile(8000, raw));
    for (int j = 1; j <= 4; ++j) {
        EXPECT_EQ(ReadFile("Sound_2_" + std::to_string(j) + ".wav"), ByteVec({'o'})) << j;
    }
    // The looped sound exercises prediction: some frame uses the slope with a nonzero scale.
    bool predicted = false;
    for (std::size_t f = 0; f < looped.frames.size(); f += kFrameBytes) {
        predicted |= (looped.frames[f] & 0x0F) == 1 && (looped.frames[f] >> 4) > 0;
    }
    EXPECT_TRUE(predicted);
}

TEST_F(DecodedSoundTest, RateOfTheBankWith44100ForNone) {
    const std::vector<int16_t> raw = {1, -1};
    const std::pair<int32_t, uint32_t> rates[] = {{22050, 22050}, {0, 44100}, {-8000, 44100}};
    for (const auto& [rate, written] : rates) {
        BankSpec plan;
        plan.sampleRate = rate;
        plan.instruments.resize(1);
        plan.instruments[0].sounds.resize(1);
        plan.instruments[0].sounds[0].typ = kTypRaw16;
        const RunResult r = RunDecode(BuildDecodeBank(plan, {{Raw16Bytes(raw), {}, {}}}), ".");
        EXPECT_EQ(r.skipped, 0);
        EXPECT_EQ(ReadFile("Sound_1_1.wav"), PcmWavFile(written, raw)) << rate;
    }
}

TEST_F(DecodedSoundTest, AStretchPastTheTableEndsTheRunEvenForASoundPassedOver) {
    BankSpec plan;
    plan.instruments.resize(1);
    plan.instruments[0].sounds.resize(2);
    plan.instruments[0].sounds[1].typ = 2;
    BuiltBank bank = BuildDecodeBank(plan, {{Raw16Bytes({7}), {}, {}}, {ByteVec(9), {}, {}}});
    bank.tbl.pop_back();
    try {
        RunDecode(bank, ".");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_EQ(e.code(), io::kReadPastEof);
    }
}

// What the sampler exports and the sound browser decode must be what extract --decode writes:
// the same samples, the same loop, the same reasons, for every sound of the same bank.
TEST_F(DecodedSoundTest, ModelDecodeAgreesWithTheDecodingRun) {
    const BookSpec book = SlopeBook();
    const EncodedAdpcm looped = EncodeAdpcm(Sine(40, 9000), book);
    BankSpec plan;
    InstrumentSpec inst;
    inst.sounds.resize(4);
    inst.sounds[1].typ = kTypRaw16;
    inst.sounds[3].typ = 7;
    plan.instruments = {inst};
    const BuiltBank bank =
        BuildDecodeBank(plan, {{looped.frames, CodebookRecord(book), LoopRecordBytes(4, 20, 3)},
                               {Raw16Bytes({1, -2, 3}), {}, {}},
                               {looped.frames, {}, {}},
                               {looped.frames, {}, {}}});
    const RunResult run = RunDecode(bank, dir.path());
    WriteFile("m.tbl", bank.tbl);
    TableFile table("m.tbl");
    const BankModel model = ReadBankModel(bank.ctl);
    const InstrumentNode* node = model.Instrument(model.banks.at(0).instruments.at(0));
    std::vector<std::string> skips;
    for (std::size_t j = 0; j < node->sounds.size(); ++j) {
        const std::string name = "Sound_1_" + std::to_string(j + 1);
        DecodedWave decoded;
        const SkipReason reason =
            DecodeWave(*model.Wave(model.SoundAt(node->sounds[j])->wave), table, decoded);
        if (!reason.empty()) {
            skips.push_back(name + ": " + reason);
            continue;
        }
        const ByteVec wav = ReadFile(name + ".wav");
        const std::optional<WavLoop> loop =
            decoded.plan.loop
                ? std::optional<WavLoop>(WavLoop{decoded.plan.loop->start, decoded.plan.loop->end,
                                                 decoded.plan.loop->count + 1, 60})
                : std::nullopt;
        EXPECT_EQ(wav, PcmWavFile(PcmRate(model.banks[0].rec.SampleRate), decoded.samples, loop))
            << name;
    }
    EXPECT_EQ(skips, run.skips);

    // A stretch past the table's end is a reason here, where the run ends with an error.
    WaveNode past = *model.Wave(0);
    past.rec.Base = static_cast<int32_t>(bank.tbl.size());
    DecodedWave decoded;
    EXPECT_EQ(DecodeWave(past, table, decoded).rfind("stretch outside the table file", 0), 0u);
}

}  // namespace
}  // namespace bh::test
