/*
 * Checks the files WriteWav produces, down to single bytes. Write calls it and reads the whole
 * file back, and the tests compare header fields, sample data or both at fixed offsets. Pattern
 * supplies predictable data, and LE16 and LE32 decode header fields without depending on the
 * host's byte order. The size is asserted before those offsets are read, because vector indexing
 * does no range check.
 */
#include "export/wav.h"

#include <gtest/gtest.h>

#include "support/builders.h"

namespace bh::test {
namespace {

// Only the top byte needs the cast: as an int, 0x80 << 24 would overflow, and a rate of 0x80000000
// has just that byte. 44 AC 00 00 gives 0xAC44 = 44100.
uint32_t LE32(const ByteVec& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t LE16(const ByteVec& b, std::size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

ByteVec Pattern(std::size_t n) {
    ByteVec data(n);
    // Gives 12 34 56 78 9A BC DE 00 and so on, modulo 256. Neighbours differ, so swapped bytes
    // would show.
    for (std::size_t k = 0; k < n; ++k) data[k] = static_cast<uint8_t>(0x12 + 0x22 * k);
    return data;
}

ByteVec Write(const WavParams& params, const std::string& path) {
    WriteWav(params, path);
    return ReadFile(path);
}

TEST(WriteWav, HundredBytesGetTheFixedHeadAndStayUnchanged) {
    TempDir dir;
    const ByteVec data = Pattern(100);
    ASSERT_EQ(data[0], 0x12);
    ASSERT_EQ(data[1], 0x34);
    const ByteVec file = Write({data.data(), 100, 1, 16, 1, 44100}, dir / "a.wav");
    // Read little-endian, 88 00 00 00 is 136 = 100 + 36, and 88 58 01 00 is 88200 = 44100 * 2.
    const ByteVec head = {0x52, 0x49, 0x46, 0x46, 0x88, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56,
                          0x45, 0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                          0x01, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x02,
                          0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x64, 0x00, 0x00, 0x00};
    ASSERT_EQ(file.size(), 144u);
    EXPECT_EQ(ByteVec(file.begin(), file.begin() + 44), head);
    // Declared as 16-bit little-endian, yet not swapped: 12 34 stays 12 34.
    EXPECT_EQ(ByteVec(file.begin() + 44, file.end()), data);
}

TEST(WriteWav, SizesFollowTheDataWithoutPadding) {
    TempDir dir;
    // Zero leaves the bare header; 101 is odd, so padding to an even length would give 146 bytes
    // instead of 145.
    for (uint32_t length : {0u, 101u}) {
        const ByteVec data = Pattern(length);
        const ByteVec file = Write({data.data(), length, 1, 16, 1, 44100}, dir / "a.wav");
        ASSERT_EQ(file.size(), 44u + length) << length;
        EXPECT_EQ(LE32(file, 4), length + 36) << length;
        EXPECT_EQ(LE32(file, 40), length) << length;
        EXPECT_EQ(ByteVec(file.begin() + 44, file.end()), data) << length;
    }
}

TEST(WriteWav, ComputedFieldsUseWholeBytesPerSampleAndWrap) {
    struct Case {
        uint16_t channels, bits, formatTag;
        uint32_t rate;
        uint32_t bytesPerSecond;
        uint16_t frameBytes;
    };
    // In the last case 65535 / 8 = 8191 and 9 * 8191 = 73719. The 32-bit rate field holds that
    // whole, while the 16-bit frame field keeps 73719 - 65536 = 8183.
    const Case cases[] = {
        {2, 8, 1, 44100, 88200, 2},
        {2, 12, 1, 22050, 44100, 2},    // 12 bits count as one whole byte
        {1, 4, 1, 8000, 0, 0},          // less than a byte: nothing per sample
        {1, 16, 2, 0x80000000u, 0, 2},  // bytes per second modulo 2^32
        {9, 0xFFFF, 1, 1, 73719, static_cast<uint16_t>(73719 & 0xFFFF)},  // frame modulo 2^16
    };
    TempDir dir;
    const uint8_t data[3] = {1, 2, 3};
    for (const Case& c : cases) {
        const ByteVec file =
            Write({data, 3, c.channels, c.bits, c.formatTag, c.rate}, dir / "a.wav");
        ASSERT_EQ(file.size(), 47u);
        EXPECT_EQ(LE16(file, 20), c.formatTag);
        EXPECT_EQ(LE16(file, 22), c.channels);
        EXPECT_EQ(LE32(file, 24), c.rate);
        EXPECT_EQ(LE32(file, 28), c.bytesPerSecond) << c.channels << "x" << c.bits;
        EXPECT_EQ(LE16(file, 32), c.frameBytes) << c.channels << "x" << c.bits;
        EXPECT_EQ(LE16(file, 34), c.bits);
    }
}

TEST(WriteWav, ReplacesAnExistingFile) {
    TempDir dir;
    // Longer than the 46 bytes written next, so a surviving tail would fail the size check.
    WriteFile(dir / "a.wav", ByteVec(500, 0xEE));
    const uint8_t data[2] = {0x12, 0x34};
    const ByteVec file = Write({data, 2, 1, 16, 1, 44100}, dir / "a.wav");
    ASSERT_EQ(file.size(), 46u);
    EXPECT_EQ(file[44], 0x12);
    EXPECT_EQ(file[45], 0x34);
}

TEST(WriteWav, ReportsAFileThatCannotBeCreated) {
    TempDir dir;
    const uint8_t data[1] = {0};
    try {
        WriteWav({data, 1, 1, 16, 1, 44100}, dir / "no/such/folder.wav");
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Ungültiger Dateiname");
    }
}

}  // namespace
}  // namespace bh::test
