#include "seq/compressed.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "seq/seq_bank.h"
#include "support/seq_builder.h"

namespace bh {
namespace {

using test::ByteVec;

// A compressed entry with the stored bytes of each track, in slots 0, 1, ...
ByteVec Entry(const std::vector<ByteVec>& tracks, uint32_t division = 96) {
    test::Bytes b;
    b.Resize(68);
    b.BE32(64, division);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        b.BE32(4 * t, static_cast<uint32_t>(b.data.size()));
        b.data.insert(b.data.end(), tracks[t].begin(), tracks[t].end());
    }
    return b.data;
}

std::string Text(const SeqEvent& e) {
    using Kind = SeqEvent::Kind;
    std::string s = Dec(static_cast<int64_t>(e.Tick)) + " ";
    switch (e.kind) {
        case Kind::Note:
            return s + "note " + Hex(e.Status, 2) + " " + Hex(e.Data1, 2) + " " + Hex(e.Data2, 2) +
                   " for " + Dec(e.Value);
        case Kind::Channel:
            return s + Hex(e.Status, 2) + " " + Hex(e.Data1, 2) +
                   (e.OneDataByte() ? "" : " " + Hex(e.Data2, 2));
        case Kind::Tempo:
            return s + "tempo " + Dec(e.Value);
        case Kind::LoopStart:
            return s + "loop start " + Hex(e.Data1, 2) + " " + Hex(e.Data2, 2);
        case Kind::LoopEnd:
            return s + "loop end " + Hex(e.Data1, 2) + " " + Hex(e.Data2, 2) + " back " +
                   Dec(e.Value);
    }
    return s;
}

std::vector<std::string> Texts(const SeqTrack& track) {
    std::vector<std::string> out;
    for (const SeqEvent& e : track.Events) out.push_back(Text(e));
    out.push_back(Dec(static_cast<int64_t>(track.EndTick)) + " end");
    return out;
}

std::vector<std::string> DecodeOne(const ByteVec& stored) {
    CompressedSeq seq = DecodeCompressedSeq(Entry({stored}));
    EXPECT_EQ(seq.Tracks.size(), 1u);
    return Texts(seq.Tracks.at(0));
}

std::string FaultOf(const ByteVec& entry) {
    try {
        DecodeCompressedSeq(entry);
    } catch (const SeqError& e) {
        return e.what();
    }
    return "no fault";
}

TEST(CompressedSeq, EveryEventKindWithRunningStatusAndDurations) {
    const ByteVec stored = {
        0x00, 0xC3, 0x05,                          // program change: one data byte
        0x00, 0xB3, 0x07, 0x64,                    // controller
        0x10, 0x93, 0x3C, 0x50, 0x81, 0x00,        // note, duration 128 (two bytes)
        0x00, 0x3E, 0x51, 0x00,                    // running note, duration 0
        0x20, 0xE3, 0x00, 0x40,                    // pitch bend
        0x00, 0xD3, 0x22,                          // channel pressure
        0x01, 0x23,                                // running: one data byte
        0x00, 0xA3, 0x3C, 0x11,                    // key pressure
        0x83, 0x60, 0xFF, 0x51, 0x07, 0xA1, 0x20,  // tempo after a two-byte delta of 480
        0x00, 0xFF, 0x2E, 0x01, 0xFF,              // loop start
        0x05, 0x93, 0x40, 0x40, 0x08,              // status again after the meta events
        0x00, 0xFF, 0x2D, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x0C,  // loop end, for ever
        0x30, 0xFF, 0x2F};
    EXPECT_EQ(DecodeOne(stored),
              (std::vector<std::string>{"0 C3 05", "0 B3 07 64", "16 note 93 3C 50 for 128",
                                        "16 note 93 3E 51 for 0", "48 E3 00 40", "48 D3 22",
                                        "49 D3 23", "49 A3 3C 11", "529 tempo 500000",
                                        "529 loop start 01 FF", "534 note 93 40 40 for 8",
                                        "534 loop end 00 FF back 12", "582 end"}));
}

// The header takes entry bytes 0 to 67, so a track's first byte in these cases is entry byte 68.
TEST(CompressedSeq, BackReferencesAndTheirEdges) {
    const ByteVec note = {0x00, 0x90, 0x3C, 0x40, 0x10};  // at 68 to 72
    auto with = [&](ByteVec rest) {
        ByteVec t = note;
        t.insert(t.end(), rest.begin(), rest.end());
        return t;
    };
    const std::string first = "0 note 90 3C 40 for 16";
    struct Case {
        const char* what;
        ByteVec track;
        std::vector<std::string> events;
    } cases[] = {
        {"a copy of the track's own bytes",
         with({0xFE, 0x00, 0x05, 0x05, 0x00, 0xFF, 0x2F}),
         {first, first, "0 end"}},
        {"the copied bytes hold no further codes: a copy of the code above is four plain bytes",
         // FE 00 05 05 copied as they are: a delta of FE 00, then the running note 05 05,
         // whose duration 10 comes from behind the second code.
         with({0xFE, 0x00, 0x05, 0x05, 0xFE, 0x00, 0x04, 0x04, 0x10, 0x00, 0xFF, 0x2F}),
         {first, first, "16128 note 90 05 05 for 16", "16128 end"}},
        {"FE FE is one FE, here in a delta time", {0xFE, 0xFE, 0x00, 0xFF, 0x2F}, {"16128 end"}},
        {"length 0 copies nothing and reading goes on behind the code",
         {0xFE, 0x00, 0x01, 0x00, 0x07, 0xFF, 0x2F},
         {"7 end"}},
        {"a copy from the entry's first byte (the header's 0)",
         {0xFE, 0x00, 0x44, 0x01, 0x90, 0x3C, 0x40, 0x10, 0x00, 0xFF, 0x2F},
         {first, "0 end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeOne(c.track), c.events) << c.what;

    // Into an earlier track, from further back than one byte of distance can say.
    ByteVec entry = Entry({with({0x00, 0xFF, 0x2F}), ByteVec(300, 0x55)});
    test::Bytes b{entry};
    b.BE32(4, static_cast<uint32_t>(entry.size()));  // slot 1 behind the padding
    b.data.insert(b.data.end(), {0xFE, 0x01, 0x34, 0x05, 0x00, 0xFF, 0x2F});  // 308 back: 68
    CompressedSeq seq = DecodeCompressedSeq(b.data);
    ASSERT_EQ(seq.Tracks.size(), 2u);
    EXPECT_EQ(seq.Tracks[1].Index, 1);
    EXPECT_EQ(Texts(seq.Tracks[1]), (std::vector<std::string>{first, "0 end"}));
}

TEST(CompressedSeq, DamagedEntriesSayWhy) {
    // A copy may run on through its own code to the entry's last byte; one byte more is past
    // the end. The first then fails only behind the copy, which shows that the copy was taken.
    const ByteVec upToEnd = Entry({{0x00, 0xC0, 0x05, 0xFE, 0x00, 0x03, 0x07}});
    const ByteVec pastEnd = Entry({{0x00, 0xC0, 0x05, 0xFE, 0x00, 0x03, 0x08}});
    ByteVec noTrack = Entry({});
    ByteVec badSlot = Entry({{0x00, 0xFF, 0x2F}});
    test::Bytes slot{badSlot};
    slot.BE32(8, static_cast<uint32_t>(badSlot.size()));  // slot 2 at the entry's end

    const struct {
        ByteVec entry;
        std::string fault;
    } cases[] = {
        {upToEnd, "the event at $004B in track 1 runs past the entry's end"},
        {pastEnd, "the back-reference at $0047 reaches past the entry's end"},
        {Entry({{0xFE, 0x00, 0x45, 0x01, 0x00, 0xFF, 0x2F}}),
         "the back-reference at $0044 reaches before the entry's first byte"},
        {Entry({{0x00, 0xC0, 0x05, 0xFE, 0x00, 0x01}}),
         "the pattern code at $0047 runs past the entry's end"},
        {Entry({{0x00, 0xC0, 0x05, 0xFE}}), "the pattern code at $0047 runs past the entry's end"},
        {Entry({{0x00, 0xC0, 0x05, 0x81}}),
         "the delta time at $0047 in track 1 runs past the entry's end"},
        {Entry({{0x00, 0xC0, 0x05}}), "track 1 has no end: it runs to the entry's end"},
        {Entry({{0x00, 0xFF, 0x2F}, {0x00, 0xB0, 0x07}}),
         "the event at $0048 in track 2 runs past the entry's end"},
        {Entry({{0x00, 0x90, 0x3C, 0x40}}),
         "the note's duration at $0048 in track 1 runs past the entry's end"},
        {Entry({{0x00, 0x3C, 0x40, 0x00, 0xFF, 0x2F}}),
         "the data byte at $0045 in track 1 has no status to run on"},
        {Entry({{0x00, 0xC0, 0x05, 0x00, 0xFF, 0x51, 0x07, 0xA1, 0x20, 0x00, 0x06}}),
         "the data byte at $004E in track 1 has no status to run on"},
        {Entry({{0x00, 0x90, 0x3C, 0xC0, 0x10}}),
         "the event at $0045 in track 1 has a data byte above $7F"},
        {Entry({{0x00, 0xFF, 0x01, 0x00}}),
         "the meta event $FF01 at $0045 in track 1 is not known"},
        {Entry({{0x00, 0xF0, 0x01}}), "the event $F0 at $0045 in track 1 is not known"},
        {Entry({{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F}}),
         "the variable-length number at $0044 in track 1 is longer than four bytes"},
        {noTrack, "the entry is no compressed sequence: it has no track"},
        {Entry({{0x00, 0xFF, 0x2F}}, 0), "the entry is no compressed sequence: its division is 0"},
        {slot.data,
         "the entry is no compressed sequence: track 3 starts outside the entry, at $00000047"},
        {ByteVec(67, 0),
         "the entry is no compressed sequence: it is shorter than a compressed "
         "sequence's header of 68 bytes"},
    };
    for (const auto& c : cases) EXPECT_EQ(FaultOf(c.entry), c.fault);
}

// 128 times "delta 0, running program 5", then codes that each copy 127 of them: a track that
// expands to almost 64 times its bytes.
ByteVec Repeats(int codes) {
    ByteVec track = {0x00, 0xC0, 0x05};
    for (int k = 0; k < 128; ++k) track.insert(track.end(), {0x00, 0x05});
    const std::size_t source = 68 + 3;
    for (int k = 0; k < codes; ++k) {
        const std::size_t distance = 68 + track.size() - source;
        track.insert(track.end(), {0xFE, static_cast<uint8_t>(distance >> 8),
                                   static_cast<uint8_t>(distance), 254});
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F});
    return track;
}

TEST(CompressedSeq, TheExpansionOfBackReferencesAndTheEventsAreBounded) {
    const ByteVec entry = Entry({Repeats(100)});
    CompressedSeq one = DecodeCompressedSeq(entry);
    ASSERT_EQ(one.Tracks.size(), 1u);
    EXPECT_EQ(one.Tracks[0].Events.size(), 1u + 128u + 100u * 127u);

    // Sixteen tracks that all point at the same bytes go past the expansion bound.
    test::Bytes b{entry};
    for (int t = 1; t < 16; ++t) b.BE32(4 * static_cast<std::size_t>(t), 68);
    EXPECT_EQ(FaultOf(b.data), "the tracks expand to more than 64 times the entry's size");

    // One track of a million events and more stays within the expansion but not the events.
    EXPECT_EQ(FaultOf(Entry({Repeats(8300)})), "the song holds more than 1048576 events");
    EXPECT_NO_THROW(DecodeCompressedSeq(Entry({Repeats(8200)})));
}

}  // namespace
}  // namespace bh
