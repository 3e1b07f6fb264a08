/*
 * Checks the AIFC writer byte by byte. Each test writes a file into a temporary folder through
 * Write, reads it back and compares slices at fixed offsets. The head takes 256 bytes whatever the
 * input, and the sample data follows it. File size is asserted before slicing, because Slice and
 * BE32 do no range checks of their own.
 */
#include "export/aifc.h"

#include <gtest/gtest.h>

#include "support/builders.h"

namespace bh::test {
namespace {

// The top byte is cast before its shift because 0x80 or more moved up 24 bits does not fit an int.
// The bytes 00 00 01 5C read as 348.
uint32_t BE32(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

ByteVec Slice(const ByteVec& b, std::size_t at, std::size_t n) {
    return ByteVec(b.begin() + static_cast<std::ptrdiff_t>(at),
                   b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

ByteVec Text(const std::string& s) {
    return ByteVec(s.begin(), s.end());
}

ByteVec Write(const AifcParams& params, const std::string& path) {
    WriteAifc(params, path);
    return ReadFile(path);
}

// The values wrap at 256: 12 34 56 78 9A BC DE 00 and so on, so neighbouring bytes differ and a
// swapped pair would show.
ByteVec Pattern(std::size_t n) {
    ByteVec data(n);
    for (std::size_t k = 0; k < n; ++k) data[k] = static_cast<uint8_t>(0x12 + 0x22 * k);
    return data;
}

TEST(WriteAifc, HundredBytesGetTheFixedHead) {
    TempDir dir;
    const ByteVec data = Pattern(100);
    const ByteVec file = Write({data.data(), 100, 1, 14}, dir / "a.aifc");
    ASSERT_EQ(file.size(), 356u);
    // The FORM size 0x15C is 348, the 356 bytes of the file less the first 8. COMM holds 0x22 = 34
    // bytes, which ends it at 12 + 8 + 34 = 54.
    const ByteVec formAndComm = {0x46, 0x4F, 0x52, 0x4D, 0x00, 0x00, 0x01, 0x5C, 0x41, 0x49, 0x46,
                                 0x43, 0x43, 0x4F, 0x4D, 0x4D, 0x00, 0x00, 0x00, 0x22, 0x00, 0x01,
                                 0x00, 0x00, 0x03, 0xF1, 0x00, 0x10, 0x40, 0x0E, 0xAC, 0x44, 0x00,
                                 0x00, 0x00, 0x00, 0x00, 0x00, 0x56, 0x41, 0x50, 0x43, 0x0B, 0x56,
                                 0x41, 0x44, 0x50, 0x43, 0x4D, 0x20, 0x7E, 0x34, 0x2D, 0x31};
    EXPECT_EQ(Slice(file, 0, 54), formAndComm);

    EXPECT_EQ(Slice(file, 54, 8), ByteVec({'I', 'N', 'S', 'T', 0, 0, 0, 20}));
    EXPECT_EQ(Slice(file, 62, 20), ByteVec(20, 0));
    // The size 150 is 4 for "stoc", 1 for the length byte 11, 11 for the name, 6 for the three
    // numbers and 128 for the table, so the next chunk starts at 82 + 8 + 150 = 240.
    ByteVec appl = {'A', 'P', 'P', 'L', 0, 0, 0, 150, 's', 't', 'o', 'c', 11};
    const ByteVec name = Text("VADPCMCODES");
    appl.insert(appl.end(), name.begin(), name.end());
    appl.insert(appl.end(), {0, 1, 0, 2, 0, 6});
    EXPECT_EQ(Slice(file, 82, 30), appl);
    EXPECT_EQ(Slice(file, 112, 128), ByteVec(128, 0));
    EXPECT_EQ(Slice(file, 240, 16), ByteVec({0x53, 0x53, 0x4E, 0x44, 0x00, 0x00, 0x00, 0x6C, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // Copied as the caller holds them: 12 34 at 256 stays 12 34.
    EXPECT_EQ(file[256], 0x12);
    EXPECT_EQ(file[257], 0x34);
    EXPECT_EQ(Slice(file, 256, 100), data);
}

TEST(WriteAifc, SizesFollowTheDataButTheFrameCountDoesNot) {
    TempDir dir;
    // An odd length gets no pad byte: 101 data bytes give 357 in the file, 349 in FORM and 109 in
    // SSND.
    for (uint32_t length : {0u, 101u}) {
        const ByteVec data = Pattern(length);
        const ByteVec file = Write({data.data(), length, 1, 14}, dir / "a.aifc");
        ASSERT_EQ(file.size(), 256u + length) << length;
        EXPECT_EQ(BE32(file, 4), 248 + length) << length;
        EXPECT_EQ(BE32(file, 244), 8 + length) << length;
        EXPECT_EQ(BE32(file, 22), 1009u) << length;
        EXPECT_EQ(file[26] << 8 | file[27], 16) << length;
        EXPECT_EQ(Slice(file, 256, length), data) << length;
    }
}

TEST(WriteAifc, ChannelsAndRateExponentFillTheirBytes) {
    struct Case {
        int32_t channels;
        uint8_t rateExponent;
        ByteVec channelBytes;
    };
    const Case cases[] = {
        {2, 13, {0x00, 0x02}},
        {0x12345, 14, {0x23, 0x45}},  // only the low 16 bits
        {-1, 0, {0xFF, 0xFF}},
    };
    TempDir dir;
    const uint8_t data[1] = {7};
    for (const Case& c : cases) {
        const ByteVec file = Write({data, 1, c.channels, c.rateExponent}, dir / "a.aifc");
        ASSERT_EQ(file.size(), 257u);
        EXPECT_EQ(Slice(file, 20, 2), c.channelBytes) << c.channels;
        EXPECT_EQ(Slice(file, 28, 10),
                  ByteVec({0x40, c.rateExponent, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}))
            << int{c.rateExponent};
    }
}

// The old file is longer than the new one, so a size of 256 proves that no old tail remains. A
// null data pointer is accepted with length 0.
TEST(WriteAifc, ReplacesAnExistingFile) {
    TempDir dir;
    WriteFile(dir / "a.aifc", ByteVec(1000, 0xEE));
    const ByteVec file = Write({nullptr, 0, 1, 14}, dir / "a.aifc");
    EXPECT_EQ(file.size(), 256u);
    EXPECT_EQ(Slice(file, 0, 4), Text("FORM"));
}

}  // namespace
}  // namespace bh::test
