// The search against the plain one of support/reference_search over many random images: every
// byte order, sizes around the block size and its multiples, "B1" at block ends, across them and
// in the last, partial group, candidates accepted and rejected.
#include <gtest/gtest.h>

#include <random>

#include "rom/byte_order.h"
#include "support/builders.h"
#include "support/reference_search.h"

namespace bh {
namespace {

using test::ByteVec;

// A stored image of size bytes in mode whose converted bytes are planted by position.
class StoredImage {
  public:
    StoredImage(std::size_t size, int32_t mode, std::mt19937& rng) : mode_(mode), bytes_(size) {
        // Bytes of the header and the pair come often, so that the filler has its own pairs,
        // most of them rejected.
        const uint8_t common[] = {0x42, 0x31, 0x00, 0x01, 0x80};
        for (auto& b : bytes_) {
            uint32_t r = rng();
            b = (r & 0xF) < 3 ? common[(r >> 4) % 5] : static_cast<uint8_t>(r >> 8);
        }
    }

    // Converted byte p, when its source lies inside the image.
    void Put(int64_t p, uint8_t value) {
        if (p < 0) return;
        int64_t source = (p & ~int64_t{3}) + SourceInGroup(static_cast<int32_t>(p & 3), mode_);
        if (source < static_cast<int64_t>(bytes_.size()))
            bytes_[static_cast<std::size_t>(source)] = value;
    }

    void PutAll(int64_t p, const ByteVec& values) {
        for (std::size_t k = 0; k < values.size(); ++k) Put(p + static_cast<int64_t>(k), values[k]);
    }

    // The first four stored bytes tell the mode: the last 0x80 among them, none for mode 0.
    ByteVec Finish() {
        for (std::size_t k = 0; k < 4 && k < bytes_.size(); ++k) {
            if (bytes_[k] == 0x80) bytes_[k] = 0x7F;
        }
        if (mode_ > 0 && static_cast<std::size_t>(mode_) <= bytes_.size())
            bytes_[static_cast<std::size_t>(mode_ - 1)] = 0x80;
        return bytes_;
    }

  private:
    int32_t mode_;
    ByteVec bytes_;
};

// A candidate's first eight bytes: accepted (one bank, inside CtlImage) or not.
ByteVec Header(std::mt19937& rng) {
    const uint16_t counts[] = {1, 1, 1, 0, 2};
    const uint32_t banks[] = {16, 0, 63999, 64000, 0xFFFFFFFF, 0x80000010};
    uint16_t count = counts[rng() % 5];
    uint32_t bank = rng() % 2 ? banks[rng() % 6] : rng() % 64000;
    return test::BankHeader(count, bank);
}

TEST(SearchAgainstReference, RandomImagesInEveryByteOrder) {
    std::vector<int64_t> sizes;
    for (int64_t s = 0; s <= 12; ++s) sizes.push_back(s);
    for (int64_t multiple : {64000, 128000, 192000}) {
        for (int64_t d = -3; d <= 3; ++d) sizes.push_back(multiple + d);
    }
    sizes.push_back(100000);

    test::BuiltBank demo = test::BuildBank(test::DemoBankSpec());
    ByteVec stretch = demo.Stretch();

    test::TempDir dir;
    const std::string path = dir / "image.v64";
    CtlBytes before;
    before.fill(0xA5);
    int compared = 0;
    int withBanks = 0;
    for (int32_t mode = 0; mode <= 4; ++mode) {
        for (int64_t size : sizes) {
            for (uint32_t seed = 1; seed <= 4; ++seed) {
                std::mt19937 rng(seed * 7919u + static_cast<uint32_t>(size) * 31u +
                                 static_cast<uint32_t>(mode));
                StoredImage image(static_cast<std::size_t>(size), mode, rng);
                if (seed == 1 && size > 2000) image.PutAll(1000, stretch);
                // Around every block end and the image's own end, and a few anywhere.
                std::vector<int64_t> places;
                for (int64_t end = 64000; end <= size + 64000; end += 64000) {
                    for (int64_t d = -9; d <= 2; ++d) {
                        if (rng() % 3 == 0) places.push_back(end + d);
                    }
                }
                for (int64_t d = 1; d <= 9; ++d) {
                    if (rng() % 2 == 0) places.push_back(size - d);
                }
                for (int k = 0; k < 6 && size > 0; ++k) places.push_back(rng() % size);
                for (int64_t p : places) {
                    if (rng() % 4 == 0) {
                        image.PutAll(p, {0x42, 0x31});  // a bare pair
                    } else {
                        image.PutAll(p, Header(rng));
                    }
                }
                test::WriteFile(path, image.Finish());

                const int32_t modeBefore = static_cast<int32_t>(seed % 5);
                test::SearchOutcome real = test::RealSearch(path, before, modeBefore);
                test::SearchOutcome reference = test::ReferenceSearch(path, before, modeBefore);
                ASSERT_EQ(test::Difference(real, reference), "")
                    << "mode " << mode << " size " << size << " seed " << seed;
                ASSERT_EQ(real, reference);
                // The exact search over the file, mapped and read, in windows that cut the
                // image at many places, against the same search over the whole image.
                const std::vector<std::string> exact = test::ReferenceExactLines(path);
                ASSERT_EQ(test::RealExactLines(path), exact)
                    << "mode " << mode << " size " << size << " seed " << seed;
                ASSERT_EQ(test::RealExactLines(path, false, 4096 + 16 * seed), exact)
                    << "mode " << mode << " size " << size << " seed " << seed;
                ++compared;
                if (real.found > 0) ++withBanks;
            }
        }
    }
    // The images must exercise what they are meant to: most of them list banks.
    EXPECT_GT(withBanks, compared / 2);
}

}  // namespace
}  // namespace bh
