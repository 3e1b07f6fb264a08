/*
 * Checks which samples PlaybackCursor hands out, without any sound output. Drain asks for block
 * after block, and the tests vary the block size because the sequence must not depend on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "win32/player.h"

namespace bh::test {
namespace {

using win32::PlaybackCursor;

// Blocks of n samples until the sound runs out, or limit samples in all.
std::vector<int16_t> Drain(PlaybackCursor& cursor, std::size_t n, std::size_t limit) {
    std::vector<int16_t> out;
    std::vector<int16_t> block(n);
    while (out.size() < limit) {
        const std::size_t got = cursor.Fill(block);
        out.insert(out.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
        // A short block means the end. A full last block takes one more call, which gets 0. The
        // result can pass limit: blocks of 5 with a limit of 14 return 15 samples.
        if (got < n) break;
    }
    return out;
}

TEST(Win32Player, WithoutALoopTheSamplesPlayOnceWhateverTheBlocks) {
    const std::vector<int16_t> samples{1, 2, 3, 4, 5, 6, 7};
    for (std::size_t n : {1u, 3u, 7u, 100u}) {
        SCOPED_TRACE(n);
        PlaybackCursor cursor(samples, std::nullopt);
        EXPECT_EQ(Drain(cursor, n, 1000), samples);
        std::vector<int16_t> block(4);
        // Once run out, the cursor stays silent and does not start over.
        EXPECT_EQ(cursor.Fill(block), 0u);
    }
}

TEST(Win32Player, ALoopPlaysUpToItsEndThenRoundAndRound) {
    const std::vector<int16_t> samples{1, 2, 3, 4, 5, 6, 7};
    // Across block boundaries that fall inside and outside the loop alike.
    for (std::size_t n : {1u, 2u, 5u, 64u}) {
        SCOPED_TRACE(n);
        // Positions count from 0 and the end is exclusive: {2, 5} repeats 3, 4, 5, and 6 and 7 are
        // never heard.
        PlaybackCursor cursor(samples, PlayLoop{2, 5});
        const std::vector<int16_t> played = Drain(cursor, n, 14);
        const std::vector<int16_t> expected{1, 2, 3, 4, 5, 3, 4, 5, 3, 4, 5, 3, 4, 5};
        ASSERT_GE(played.size(), expected.size());
        EXPECT_EQ(std::vector<int16_t>(played.begin(), played.begin() + 14), expected);
    }
}

TEST(Win32Player, ALoopThatHoldsNothingOrRunsPastTheEndPlaysTheSoundOnce) {
    const std::vector<int16_t> samples{1, 2, 3};
    // An empty loop, one ending before its start, and one past the three samples. If any did
    // repeat, Drain would run on to 100 samples.
    for (PlayLoop loop : {PlayLoop{2, 2}, PlayLoop{2, 1}, PlayLoop{1, 4}}) {
        PlaybackCursor cursor(samples, loop);
        EXPECT_EQ(Drain(cursor, 2, 100), samples);
    }
}

}  // namespace
}  // namespace bh::test
