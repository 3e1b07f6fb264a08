#include "rom/image_reader.h"

#include <gtest/gtest.h>

#include "support/builders.h"

namespace bh {
namespace {

using test::ByteVec;

// A big-endian stretch whose byte k is k + 1 (never 0), stored in mode.
ByteVec Stored(std::size_t size, int mode) {
    ByteVec be(size);
    for (std::size_t k = 0; k < size; ++k) be[k] = static_cast<uint8_t>(k % 255 + 1);
    return test::ToByteOrder(be, mode);
}

TEST(ImageReader, DeliversTheBigEndianImageFromAnyOffset) {
    test::TempDir dir;
    const std::size_t size = 4000;
    for (int mode = 0; mode <= 4; ++mode) {
        test::WriteFile(dir / "image.v64", Stored(size, mode));
        ImageReader reader(dir / "image.v64", mode);
        EXPECT_EQ(reader.Size(), 4000);
        for (int64_t position : {0, 1, 2, 3, 5, 1001, 3990}) {
            uint8_t buf[16];
            int32_t got = reader.Read(position, buf, 16);
            int32_t expected = static_cast<int32_t>(std::min<int64_t>(16, 4000 - position));
            ASSERT_EQ(got, expected) << "mode " << mode << " at " << position;
            for (int32_t k = 0; k < 16; ++k) {
                uint8_t be = k < got ? static_cast<uint8_t>((position + k) % 255 + 1) : 0;
                EXPECT_EQ(buf[k], be) << "mode " << mode << " at " << position << "+" << k;
            }
        }
    }
}

TEST(ImageReader, NothingPastTheEndOrBeforeTheStart) {
    test::TempDir dir;
    test::WriteFile(dir / "image.v64", Stored(100, 4));
    ImageReader reader(dir / "image.v64", 4);
    for (int64_t position : {int64_t{100}, int64_t{5000}, int64_t{-1}, int64_t{-4}}) {
        uint8_t buf[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(reader.Read(position, buf, 8), 0) << position;
        for (uint8_t b : buf) EXPECT_EQ(b, 0) << position;
    }
}

// An image whose size is no multiple of four ends in a partial group; a converted byte whose
// source lies past the end is not delivered, and neither is anything after it.
TEST(ImageReader, PartialLastGroupDeliversUpToTheFirstMissingSource) {
    test::TempDir dir;
    struct Case {
        int mode;
        int rest;           // bytes in the last group
        ByteVec delivered;  // stored bytes of that group, as offsets in it, in delivered order
    } cases[] = {
        {1, 1, {0}}, {1, 3, {0, 1, 2}}, {0, 2, {0, 1}}, {2, 1, {}}, {2, 2, {1, 0}}, {2, 3, {1, 0}},
        {3, 1, {}},  {3, 2, {}},        {3, 3, {2}},    {4, 1, {}}, {4, 2, {}},     {4, 3, {}},
    };
    for (const Case& c : cases) {
        const int64_t group = 96;
        ByteVec stored(static_cast<std::size_t>(group + c.rest));
        for (std::size_t k = 0; k < stored.size(); ++k) stored[k] = static_cast<uint8_t>(k + 1);
        test::WriteFile(dir / "image.v64", stored);
        ImageReader reader(dir / "image.v64", c.mode);
        uint8_t buf[12];
        std::fill(std::begin(buf), std::end(buf), 0xEE);
        int32_t got = reader.Read(group - 4, buf, 12);
        ASSERT_EQ(got, 4 + static_cast<int32_t>(c.delivered.size()))
            << "mode " << c.mode << " rest " << c.rest;
        for (std::size_t k = 0; k < c.delivered.size(); ++k) {
            EXPECT_EQ(buf[4 + k], group + c.delivered[k] + 1) << "mode " << c.mode;
        }
        for (int32_t k = got; k < 12; ++k) EXPECT_EQ(buf[k], 0) << "mode " << c.mode;
    }
}

}  // namespace
}  // namespace bh
