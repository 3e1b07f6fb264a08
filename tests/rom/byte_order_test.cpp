#include "rom/byte_order.h"

#include <gtest/gtest.h>

#include <random>

#include "common/error.h"
#include "support/builders.h"

namespace bh {
namespace {

using test::ByteVec;

TEST(ByteOrder, ConvertPermutesEveryGroupOfFour) {
    struct Case {
        int32_t mode;
        ByteVec converted;
    } cases[] = {
        {0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {2, {0x22, 0x11, 0x44, 0x33, 0x66, 0x55, 0x88, 0x77}},
        {3, {0x33, 0x44, 0x11, 0x22, 0x77, 0x88, 0x55, 0x66}},
        {4, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}},
        {5, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
        {-1, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}},
    };
    for (const Case& c : cases) {
        ByteVec buf = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
        ConvertByteOrder(buf.data(), buf.size(), c.mode);
        EXPECT_EQ(buf, c.converted) << "mode " << c.mode;
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(buf[static_cast<std::size_t>(k)], 0x11 * (1 + SourceInGroup(k, c.mode)))
                << "mode " << c.mode << " byte " << k;
        }
    }
    // The probe's mode-2 example: 11 80 22 33 reads 80 11 33 22.
    ByteVec mode2 = {0x11, 0x80, 0x22, 0x33};
    ConvertByteOrder(mode2.data(), mode2.size(), 2);
    EXPECT_EQ(mode2, (ByteVec{0x80, 0x11, 0x33, 0x22}));
}

TEST(ByteOrder, ConvertIsItsOwnInverseAndMatchesTheBuilders) {
    ByteVec original(64000);
    std::mt19937 rng(7);
    for (auto& b : original) b = static_cast<uint8_t>(rng());
    for (int32_t mode = 0; mode <= 4; ++mode) {
        ByteVec buf = original;
        ConvertByteOrder(buf.data(), buf.size(), mode);
        EXPECT_EQ(buf, test::ToByteOrder(original, mode)) << "mode " << mode;
        ConvertByteOrder(buf.data(), buf.size(), mode);
        EXPECT_EQ(buf, original) << "mode " << mode;
    }
}

TEST(ByteOrder, ProbeTakesTheLast0x80AmongTheFirstFourBytes) {
    test::TempDir dir;
    struct Case {
        ByteVec head;
        int32_t mode;
    } cases[] = {
        {{0x80, 0x00, 0x00, 0x80}, 4},
        {{0x00, 0x11, 0x22, 0x33}, 0},
        {{0x80, 0x11, 0x22, 0x33}, 1},
        {{0x11, 0x80, 0x22, 0x33}, 2},
        {{0x11, 0x22, 0x80, 0x33}, 3},
        {{0x11, 0x22, 0x33, 0x80}, 4},
        {{0x80, 0x80, 0x00, 0x00}, 2},
        {{0x11, 0x22, 0x33, 0x44, 0x80, 0x80}, 0},  // only the first four count
        {{0x7F, 0x81, 0x08, 0xFF}, 0},
    };
    for (const Case& c : cases) {
        test::WriteFile(dir / "image.v64", c.head);
        EXPECT_EQ(DetectByteOrder(dir / "image.v64"), c.mode);
    }
    // Each stored order is told apart by where its header's 0x80 lands.
    for (int32_t mode = 1; mode <= 4; ++mode) {
        test::WriteFile(dir / "built.v64", test::BuildImage(16, {}, mode));
        EXPECT_EQ(DetectByteOrder(dir / "built.v64"), mode);
    }
}

TEST(ByteOrder, ProbeFailsOnShortOrMissingFiles) {
    test::TempDir dir;
    for (std::size_t size = 0; size < 4; ++size) {
        test::WriteFile(dir / "short.v64", ByteVec(size, 0x80));
        try {
            DetectByteOrder(dir / "short.v64");
            ADD_FAILURE() << size << " bytes probed";
        } catch (const IoError& e) {
            EXPECT_STREQ(e.what(), "Lesen nach Dateiende (EOF)") << size << " bytes";
        }
    }
    try {
        DetectByteOrder(dir / "none.v64");
        ADD_FAILURE() << "a missing file probed";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
    }
}

}  // namespace
}  // namespace bh
