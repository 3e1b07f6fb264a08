#include "rom/seq_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <tuple>

#include "common/error.h"

#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/seq_builder.h"

namespace bh {
namespace {

using test::ByteVec;

// The found-sequence line written out independently of FoundSeqLine.
std::string Line(uint32_t offset, uint32_t count, uint32_t length) {
    char text[64];
    std::snprintf(text, sizeof text, "Found : $%08X  Seq : $%04X  Len : $%06X", offset, count,
                  length);
    return text;
}

ByteVec SongEntry() {
    test::SongTrack t{0, {{0, {0xC0, 5}}, {0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}, 96};
    return test::CompressSong(test::Song{96, {t}});
}

class SeqSearchTest : public ::testing::Test {
  protected:
    std::vector<std::string> Search(const ByteVec& image) {
        const std::string path = dir / "image.v64";
        test::WriteFile(path, image);
        std::vector<std::string> lines;
        SearchSequences(
            path, [&](const std::string& l) { lines.push_back(l); }, &byteOrderMode);
        return lines;
    }
    test::TempDir dir;
    int32_t byteOrderMode = -1;
};

TEST_F(SeqSearchTest, FindsBanksInEveryByteOrderAtAnyPosition) {
    const ByteVec bank = test::BuildSeqBank({test::TinyMidiFile(), SongEntry(), {}});
    const auto length = static_cast<uint32_t>(bank.size());
    for (int mode = 0; mode <= 4; ++mode) {
        // Aligned, odd, and with "S1" the last two bytes of the first 64000-byte block.
        const ByteVec image =
            test::BuildImage(200000, {{0x1000, bank}, {63998, bank}, {130001, bank}}, mode);
        EXPECT_EQ(Search(image),
                  (std::vector<std::string>{Line(0x1000, 3, length), Line(63998, 3, length),
                                            Line(130001, 3, length)}))
            << "mode " << mode;
        EXPECT_EQ(byteOrderMode, mode);
    }
}

TEST_F(SeqSearchTest, RandomBytesAndSoundBanksGiveNoLines) {
    const ByteVec sounds = test::BuildBank(test::DemoBankSpec()).Stretch();
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        ByteVec image = test::BuildImage(1 << 20, {{0x2000, sounds}, {0x9003, sounds}}, 2, seed);
        // Random bytes with 'S' and '1' everywhere, and counts that pass.
        for (std::size_t k = 0x20000; k + 4 < image.size(); k += 97) {
            image[k] = 'S';
            image[k + 1] = '1';
            image[k + 2] = 0;
        }
        EXPECT_EQ(Search(image), std::vector<std::string>{}) << seed;
    }
}

// As a ROM lays out its files: banks of ADPCM and of raw sounds, their tables before and after
// them, and the songs between them. Only the sequence bank is listed.
TEST_F(SeqSearchTest, AmongCompiledSoundBanksOnlyTheSongsAreListed) {
    const test::CompiledBank adpcm =
        test::CompileBank(test::SimplePlan({.instruments = 6, .sounds = 3, .percussion = true}));
    const test::CompiledBank raw = test::CompileBank(
        test::SimplePlan({.instruments = 3, .sounds = 2, .raw = true, .seed = 9}));
    const ByteVec songs = test::DemoSeqBank();
    for (int mode : {1, 3}) {
        test::RomLayout rom;
        rom.AddBank(adpcm, test::TablePlace::After);
        const int64_t at = rom.Add(songs);
        rom.AddBank(raw, test::TablePlace::Before);
        rom.AddBank(adpcm, test::TablePlace::Before);
        EXPECT_EQ(Search(rom.Build(0, mode)),
                  (std::vector<std::string>{
                      Line(static_cast<uint32_t>(at), 2, static_cast<uint32_t>(songs.size()))}))
            << "mode " << mode;
    }
}

TEST_F(SeqSearchTest, AcceptsOnlySoundHeaders) {
    const ByteVec song = SongEntry();
    const ByteVec good = test::BuildSeqBank({song, song});
    auto poke = [&](std::size_t at, uint32_t v) {
        test::Bytes b{good};
        b.BE32(at, v);
        return b.data;
    };
    const uint32_t second = 4 + 8 + 8 + static_cast<uint32_t>((song.size() + 3) & ~std::size_t{3});
    const struct {
        const char* what;
        ByteVec bank;
    } rejected[] = {
        {"count 0", poke(0, 0x53310000)},
        {"count 1025", poke(0, 0x53310401)},
        {"an entry before the bank", poke(4, 0xFFFFFFF0)},
        {"an entry inside the table", poke(4, 16)},
        {"an entry past the image's end", poke(12, 0x00100000)},
        {"an entry that is no song", poke(20 + 4, 0x100)},  // a track past the entry's end
        {"a division of 0", poke(second + 64, 0)},
        {"no track",
         [&] {
             ByteVec b = good;
             std::fill(b.begin() + second, b.begin() + second + 64, 0);
             return b;
         }()},
        {"nothing but empty entries", test::BuildSeqBank({{}, {}})},
    };
    for (const auto& c : rejected) {
        EXPECT_EQ(Search(test::BuildImage(4096, {{1024, c.bank}}, 0)), std::vector<std::string>{})
            << c.what;
    }
    // A count of 1024 passes; so does a last entry whose padding the image's end cuts off.
    std::vector<ByteVec> many(1024);
    many[1023] = song;
    const ByteVec full = test::BuildSeqBank(many);
    EXPECT_EQ(Search(test::BuildImage(20000, {{8, full}}, 3)),
              std::vector<std::string>{Line(8, 1024, static_cast<uint32_t>(full.size()))});
    ByteVec odd = song;
    odd.resize((odd.size() + 3) / 4 * 4 + 1);  // 4 + 8 + its length: 3 bytes of padding
    const ByteVec tail = test::BuildSeqBank({odd});
    const std::size_t used = 12 + odd.size();
    EXPECT_EQ(Search(test::BuildImage(4000 + used, {{4000, tail}}, 1)),
              std::vector<std::string>{Line(4000, 1, static_cast<uint32_t>(used))});
    // Stored in reverse, the image's last, partial group cannot be put in order, so the song's
    // last byte is not in the image and its bank is not listed.
    EXPECT_EQ(Search(test::BuildImage(4000 + used, {{4000, tail}}, 4)), std::vector<std::string>{});
}

TEST(SeqSearchLine, ReadsBackWhatItWrites) {
    for (const auto& [offset, count, length] :
         {std::tuple{0x1000, 3, 0x2D4}, std::tuple{0x7FFFFFF0, 0x400, 0x1234567}}) {
        const FoundSeqBank bank = ReadFoundSeqLine(FoundSeqLine(offset, count, length));
        EXPECT_EQ(bank.Offset, offset);
        EXPECT_EQ(bank.Count, count);
        EXPECT_EQ(bank.Length, length);
    }
    EXPECT_THROW(ReadFoundSeqLine("Found : $0000100G  Seq : $0001  Len : $000010"), Error);
}

}  // namespace
}  // namespace bh
