#include "seq/smf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "export/midi.h"
#include "seq/seq_bank.h"
#include "support/seq_builder.h"

namespace bh {
namespace {

// Every note and tempo of a song, in order of time: (tick, status, key, velocity, duration).
using Item = std::tuple<uint64_t, uint8_t, uint8_t, uint8_t, uint32_t>;
std::vector<Item> Items(const CompressedSeq& song) {
    std::vector<Item> out;
    for (const SeqTrack& t : song.Tracks) {
        for (const SeqEvent& e : t.Events) {
            if (e.kind == SeqEvent::Kind::Note)
                out.emplace_back(e.Tick, e.Status, e.Data1, e.Data2, e.Value);
            if (e.kind == SeqEvent::Kind::Tempo) out.emplace_back(e.Tick, 0xFF, 0x51, 0, e.Value);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DecodeMidiFile, ReadsBackWhatTheMidiWriterWroteNoteForNote) {
    const CompressedSeq song = DecodeCompressedSeq(test::CompressSong(test::DemoSong()));
    const CompressedSeq back = DecodeMidiFile(CompressedSeqToMidi(song));
    EXPECT_EQ(back.Division, song.Division);
    EXPECT_EQ(Items(back), Items(song));
    EXPECT_FALSE(Items(song).empty());
}

TEST(DecodeMidiFile, PairsNoteOffsAndRunningStatus) {
    const CompressedSeq one = DecodeMidiFile(test::TinyMidiFile());
    ASSERT_EQ(one.Tracks.size(), 1u);
    ASSERT_EQ(one.Tracks[0].Events.size(), 1u);
    EXPECT_EQ(one.Tracks[0].Events[0].Value, 96u);
    // Running status, a note-on of velocity 0 as the note-off, a note that never ends.
    const test::ByteVec file = {'M', 'T', 'h', 'd', 0,   0,   0,  6, 0,  0,    0,    1,
                                0,   48,  'M', 'T', 'r', 'k', 0,  0, 0,  14,   0,    0x91,
                                60,  100, 10,  62,  90,  5,   60, 0, 20, 0xFF, 0x2F, 0};
    const CompressedSeq s = DecodeMidiFile(file);
    ASSERT_EQ(s.Tracks[0].Events.size(), 2u);
    EXPECT_EQ(s.Tracks[0].Events[0].Value, 15u);
    EXPECT_EQ(s.Tracks[0].Events[1].Value, 25u);  // to the end of its track
    EXPECT_EQ(s.Tracks[0].Events[1].Status, 0x91);
}

TEST(DecodeMidiFile, DamageIsASeqError) {
    test::ByteVec file = test::TinyMidiFile();
    const test::ByteVec frames = [&] {
        test::ByteVec f = file;
        f[12] = 0xE7;  // a frame-based division
        return f;
    }();
    const test::ByteVec format2 = [&] {
        test::ByteVec f = file;
        f[9] = 2;
        return f;
    }();
    test::ByteVec cut = file;
    cut.resize(cut.size() - 6);
    test::ByteVec noStatus = file;
    noStatus[23] = 0x40;  // the first event's status becomes a data byte
    for (const test::ByteVec& bad : {frames, format2, cut, noStatus, test::ByteVec{'M', 'T'}}) {
        EXPECT_THROW(DecodeMidiFile(bad), SeqError);
    }
}

}  // namespace
}  // namespace bh
