/*
 * Checks the WAV writer byte by byte: each test fills a PcmWavParams, has WritePcmWav write it to
 * a file in a temporary directory and compares what is read back with bytes built here. The
 * helpers build those expected bytes from little-endian words and four-letter tags, so they share
 * no code with the writer. The cases cover plain files, files with a smpl chunk, replacing a file
 * and failing to open one. The last test covers the rate, note and size helpers by value alone.
 */
#include "export/pcm_wav.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "export/decode.h"
#include "support/builders.h"

namespace bh {
namespace {

using test::ByteVec;

ByteVec Le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

ByteVec Cat(std::initializer_list<ByteVec> parts) {
    ByteVec out;
    for (const ByteVec& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies exactly four characters, so the terminator stays out; t must hold at least four.
ByteVec Tag(const char* t) {
    return ByteVec(t, t + 4);
}

ByteVec Written(const PcmWavParams& params) {
    test::TempDir dir;
    WritePcmWav(params, dir / "s.wav");
    return test::ReadFile(dir / "s.wav");
}

TEST(WritePcmWav, CanonicalHeadAndLittleEndianSamplesWithoutALoop) {
    const int16_t samples[] = {0x1234, -2, -32768};
    PcmWavParams params;
    params.samples = samples;
    params.rate = 22050;
    // The RIFF size 0x2A is 42: 36 header bytes after that field plus 6 bytes of samples. The byte
    // rate 0xAC44 is 44100, two bytes for each of 22050 mono samples.
    const ByteVec expected = {
        0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,  //
        0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,  //
        0x22, 0x56, 0x00, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00,  //
        0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00,                          //
        0x34, 0x12, 0xFE, 0xFF, 0x00, 0x80};
    EXPECT_EQ(Written(params), expected);

    params.samples = {};
    ByteVec empty = Written(params);
    ASSERT_EQ(empty.size(), 44u);
    EXPECT_EQ(ByteVec(empty.begin() + 4, empty.begin() + 8), Le32(36));
    EXPECT_EQ(ByteVec(empty.begin() + 40, empty.end()), Le32(0));
}

TEST(WritePcmWav, SmplChunkAfterTheData) {
    const int16_t samples[] = {1, 2, 3, 4};
    struct Case {
        uint32_t rate, note, start, end, count;
        // The period is whole nanoseconds per sample, rounded down: 1000000000 / 44100 gives
        // 22675. The play count is one more than the loop count, 2 becoming 3, while an endless
        // loop is written as 0.
        uint32_t period, playCount;
    } cases[] = {
        {32000, 64, 1, 3, kEndlessLoop, 31250, 0},
        {44100, 0, 0, 4, 0xFFFFFFFE, 22675, 0xFFFFFFFF},
        {22050, 127, 3, 4, 2, 45351, 3},
    };
    for (const Case& c : cases) {
        PcmWavParams params;
        params.samples = samples;
        params.rate = c.rate;
        params.unityNote = c.note;
        params.loop = LoopRecord{c.start, c.end, c.count};
        const ByteVec file = Written(params);
        // The chunk body is 60 bytes, 36 fixed and 24 for the one loop. LoopRecord's end is
        // exclusive but the file names the last sample played, hence end - 1.
        const ByteVec smpl =
            Cat({Tag("smpl"), Le32(60), Le32(0), Le32(0), Le32(c.period), Le32(c.note), Le32(0),
                 Le32(0), Le32(0), Le32(1), Le32(0), Le32(0), Le32(0), Le32(c.start),
                 Le32(c.end - 1), Le32(0), Le32(c.playCount)});
        ASSERT_EQ(file.size(), 44u + 8 + 68) << c.rate;
        EXPECT_EQ(ByteVec(file.begin() + 4, file.begin() + 8), Le32(36 + 8 + 68));
        EXPECT_EQ(ByteVec(file.begin() + 40, file.begin() + 44), Le32(8));
        EXPECT_EQ(ByteVec(file.begin() + 44, file.begin() + 52), (ByteVec{1, 0, 2, 0, 3, 0, 4, 0}));
        EXPECT_EQ(ByteVec(file.begin() + 52, file.end()), smpl) << c.rate;
    }
}

TEST(WritePcmWav, ASmplChunkWithoutALoopNamesTheUnityNote) {
    const int16_t samples[] = {5, 6};
    PcmWavParams params;
    params.samples = samples;
    params.rate = 32000;
    params.unityNote = 72;
    params.smpl = true;
    const ByteVec file = Written(params);
    const ByteVec smpl = Cat({Tag("smpl"), Le32(36), Le32(0), Le32(0), Le32(31250), Le32(72),
                              Le32(0), Le32(0), Le32(0), Le32(0), Le32(0)});
    // Fatal on a mismatch, because the slices below would run past a shorter file.
    ASSERT_EQ(file.size(), 44u + 4 + 44);
    EXPECT_EQ(file.size(), PcmWavFileSize(2, false));
    EXPECT_EQ(ByteVec(file.begin() + 4, file.begin() + 8), Le32(36 + 4 + 44));
    EXPECT_EQ(ByteVec(file.begin() + 48, file.end()), smpl);
}

TEST(WritePcmWav, ReplacesAnOlderFileAndReportsFileErrors) {
    test::TempDir dir;
    test::WriteFile(dir / "s.wav", ByteVec(500, 0xAA));
    const int16_t samples[] = {7};
    PcmWavParams params;
    params.samples = samples;
    WritePcmWav(params, dir / "s.wav");
    // 44 header bytes and one sample; any of the 500 old bytes left behind would show in the size.
    EXPECT_EQ(test::ReadFile(dir / "s.wav").size(), 46u);
    try {
        WritePcmWav(params, dir / "missing/s.wav");
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Ungültiger Dateiname");
    }
}

TEST(PcmWav, RateNoteAndSize) {
    EXPECT_EQ(PcmRate(0), 44100u);
    EXPECT_EQ(PcmRate(-22050), 44100u);
    EXPECT_EQ(PcmRate(1), 1u);
    EXPECT_EQ(PcmRate(32000), 32000u);
    EXPECT_EQ(PcmRate(2147483647), 2147483647u);
    EXPECT_EQ(UnityNote(0), 0u);
    EXPECT_EQ(UnityNote(127), 127u);
    // Notes stop at 127, and anything above falls back to middle C, 60.
    EXPECT_EQ(UnityNote(128), 60u);
    EXPECT_EQ(UnityNote(255), 60u);
    // Even with no samples and no loop, the size counts a 44-byte smpl chunk; a loop raises that
    // to 68.
    EXPECT_EQ(PcmWavFileSize(0, false), 44u + 44);
    EXPECT_EQ(PcmWavFileSize(10, true), 44u + 20 + 68);
}

}  // namespace
}  // namespace bh
