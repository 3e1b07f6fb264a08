// The vector loops of the search against byte-by-byte references: every length and alignment
// around the vector widths, so that each loop's tail and the scalar fallback are reached.
#include "rom/scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rom/byte_order.h"
#include "rom/search.h"

namespace bh {
namespace {

std::vector<uint8_t> Noise(std::size_t n, uint32_t seed) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
        if (b == 0x42) b = 0x43;  // only the pairs a case plants
    }
    return bytes;
}

std::vector<uint8_t> ConvertedByBytes(const std::vector<uint8_t>& in, int32_t mode) {
    std::vector<uint8_t> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        std::size_t source = (i & ~std::size_t{3}) + static_cast<std::size_t>(SourceInGroup(
                                                         static_cast<int32_t>(i & 3), mode));
        out[i] = source < in.size() ? in[source] : 0;
    }
    return out;
}

TEST(ConvertByteOrder, MatchesTheBytewisePermutationAtEveryLengthAndStart) {
    const std::vector<uint8_t> noise = Noise(400, 7);
    for (int32_t mode = 0; mode <= 5; ++mode) {
        for (std::size_t start : {0, 1, 3, 16}) {
            for (std::size_t len = 0; len + start <= noise.size(); ++len) {
                std::vector<uint8_t> in(noise.begin() + static_cast<std::ptrdiff_t>(start),
                                        noise.begin() + static_cast<std::ptrdiff_t>(start + len));
                std::vector<uint8_t> buf = noise;
                ConvertByteOrder(buf.data() + start, len, mode);
                std::vector<uint8_t> got(buf.begin() + static_cast<std::ptrdiff_t>(start),
                                         buf.begin() + static_cast<std::ptrdiff_t>(start + len));
                ASSERT_EQ(got, ConvertedByBytes(in, mode))
                    << "mode " << mode << " start " << start << " len " << len;
                // Nothing outside the buffer is touched.
                ASSERT_TRUE(std::equal(buf.begin() + static_cast<std::ptrdiff_t>(start + len),
                                       buf.end(),
                                       noise.begin() + static_cast<std::ptrdiff_t>(start + len)));
            }
        }
    }
}

TEST(ConvertByteOrder, ABlockOfTheSearchConvertsLikeItsGroups) {
    const std::vector<uint8_t> noise = Noise(kSearchBlockSize, 11);
    for (int32_t mode = 2; mode <= 4; ++mode) {
        std::vector<uint8_t> buf = noise;
        ConvertByteOrder(buf.data(), buf.size(), mode);
        EXPECT_EQ(buf, ConvertedByBytes(noise, mode)) << "mode " << mode;
    }
}

int32_t FindB1ByBytes(const uint8_t* bytes, int32_t from, int32_t n) {
    for (int32_t i = from; i < n; ++i) {
        if (bytes[i] == 0x42 && bytes[i + 1] == 0x31) return i;
    }
    return n;
}

// Every hit the scan reports from `from` on, as the search walks them.
std::vector<int32_t> AllPairs(const std::vector<uint8_t>& bytes, int32_t from, int32_t n,
                              int32_t (*find)(const uint8_t*, int32_t, int32_t)) {
    std::vector<int32_t> hits;
    for (int32_t i = find(bytes.data(), from, n); i < n; i = find(bytes.data(), i + 1, n))
        hits.push_back(i);
    return hits;
}

TEST(FindB1, FindsEveryPlantedPairAroundTheVectorWidths) {
    const int32_t n = 300;
    for (int32_t at = 0; at < n; ++at) {
        std::vector<uint8_t> bytes = Noise(static_cast<std::size_t>(n) + 1, 3);
        bytes[static_cast<std::size_t>(at)] = 0x42;
        bytes[static_cast<std::size_t>(at) + 1] = 0x31;
        for (int32_t from : {0, 1, at, at + 1}) {
            if (from > n) continue;
            ASSERT_EQ(FindB1(bytes.data(), from, n), FindB1ByBytes(bytes.data(), from, n))
                << "pair at " << at << " from " << from;
        }
    }
}

TEST(FindB1, ReadsThePairThatEndsOneBytePastTheRange) {
    std::vector<uint8_t> bytes = Noise(129, 5);
    bytes[127] = 0x42;
    bytes[128] = 0x31;
    EXPECT_EQ(FindB1(bytes.data(), 0, 128), 127);
    EXPECT_EQ(FindB1(bytes.data(), 0, 127), 127);  // 127 is not below n: none
}

TEST(FindB1, WalksOverlappingAndDensePairsLikeTheByteLoop) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"only 0x42", std::vector<uint8_t>(513, 0x42)});
    std::vector<uint8_t> alternating(513);
    for (std::size_t k = 0; k < alternating.size(); ++k) alternating[k] = k % 2 ? 0x31 : 0x42;
    cases.push_back({"B1B1...", alternating});
    std::vector<uint8_t> reversed = alternating;
    reversed.insert(reversed.begin(), 0x31);
    reversed.pop_back();
    cases.push_back({"1B1B...", reversed});
    std::vector<uint8_t> sparse = Noise(513, 9);
    for (std::size_t k = 5; k + 1 < sparse.size(); k += 37) {
        sparse[k] = 0x42;
        sparse[k + 1] = k % 3 ? 0x31 : 0x30;
    }
    cases.push_back({"every 37 bytes, some not followed by 1", sparse});
    for (const Case& c : cases) {
        for (int32_t from : {0, 3, 64, 200}) {
            EXPECT_EQ(AllPairs(c.bytes, from, 512, FindB1),
                      AllPairs(c.bytes, from, 512, FindB1ByBytes))
                << c.name << " from " << from;
        }
    }
}

// The same loops with the pair as a parameter: "S1" of the sequence search, "B1" left alone.
TEST(FindPair, FindsOtherPairsAndOnlyThose) {
    std::vector<uint8_t> bytes = Noise(601, 13);
    for (auto& b : bytes) {
        if (b == 'S') b = 'T';
    }
    std::vector<int32_t> planted;
    for (int32_t at = 3; at < 590; at += 41) {
        bytes[static_cast<std::size_t>(at)] = 'S';
        bytes[static_cast<std::size_t>(at) + 1] = '1';
        bytes[static_cast<std::size_t>(at) + 5] = 'B';
        bytes[static_cast<std::size_t>(at) + 6] = '1';
        planted.push_back(at);
    }
    std::vector<int32_t> hits;
    for (int32_t i = FindPair(bytes.data(), 0, 600, 'S', '1'); i < 600;
         i = FindPair(bytes.data(), i + 1, 600, 'S', '1')) {
        hits.push_back(i);
    }
    EXPECT_EQ(hits, planted);
}

}  // namespace
}  // namespace bh
