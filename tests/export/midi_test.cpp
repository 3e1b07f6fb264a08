#include "export/midi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "common/file.h"
#include "export/sf2.h"
#include "seq/seq_bank.h"
#include "support/bank_compiler.h"
#include "support/fluid.h"
#include "support/seq_builder.h"

namespace bh {
namespace {

using test::ByteVec;
using test::MidiEvent;
using test::Song;
using test::SongTrack;

ByteVec Convert(const ByteVec& entry) {
    return CompressedSeqToMidi(DecodeCompressedSeq(entry));
}

TEST(Midi, ATrackAsAMidiFileByteForByte) {
    Song song;
    song.division = 480;
    SongTrack t;
    t.slot = 2;
    t.events = {{0, {0xC1, 0x05}},
                {0, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
                {0, {0xFF, 0x2E, 0x00, 0xFF}},
                {10, {0x91, 0x3C, 0x64}},
                {200, {0x81, 0x3C, 0x00}},
                {200, {0xFF, 0x2D, 0x00, 0xFF, 0, 0, 0, 0}}};
    t.end = 210;
    song.tracks = {t};
    const ByteVec expected = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0x01, 0xE0,
        // The tempo track.
        'M', 'T', 'r', 'k', 0, 0, 0, 11, 0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0, 0xFF, 0x2F, 0,
        // Slot 2's track: the note ends with a note-off, the loop points are markers.
        'M', 'T', 'r', 'k', 0, 0, 0, 40, 0, 0xC1, 0x05,                 //
        0, 0xFF, 0x06, 9, 'l', 'o', 'o', 'p', 'S', 't', 'a', 'r', 't',  //
        10, 0x91, 0x3C, 0x64, 0x81, 0x3E, 0x81, 0x3C, 0x40,             //
        0, 0xFF, 0x06, 7, 'l', 'o', 'o', 'p', 'E', 'n', 'd',            //
        10, 0xFF, 0x2F, 0};
    for (bool running : {false, true}) {
        EXPECT_EQ(Convert(test::CompressSong(song, {running, false})), expected) << running;
    }
}

// Random songs of a few tracks: notes on few keys so that they overlap on the same key,
// every other channel message, tempo changes and loops.
Song RandomSong(uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    Song song;
    song.division = 1 + rng() % 0x7FFF;
    const int tracks = 1 + pick(4);
    for (int k = 0; k < tracks; ++k) {
        SongTrack t;
        t.slot = k * 4 + pick(4);
        uint64_t tick = 0;
        std::vector<std::pair<int, int>> open;
        const auto channel = static_cast<uint8_t>(pick(16));
        for (int n = 0; n < 60 + pick(60); ++n) {
            tick += pick(3) == 0 ? 0 : static_cast<uint64_t>(pick(pick(10) == 0 ? 100000 : 200));
            const int what = pick(12);
            const auto d1 = static_cast<uint8_t>(pick(128)), d2 = static_cast<uint8_t>(pick(128));
            if (what < 5) {
                const int key = 60 + pick(3);
                t.events.push_back(
                    {tick,
                     {static_cast<uint8_t>(0x90 | channel), static_cast<uint8_t>(key),
                      static_cast<uint8_t>(1 + pick(127))}});
                open.push_back({channel, key});
            } else if (what < 8 && !open.empty()) {
                const std::size_t which =
                    static_cast<std::size_t>(pick(static_cast<int>(open.size())));
                const uint8_t off = pick(2) ? static_cast<uint8_t>(0x80 | channel)
                                            : static_cast<uint8_t>(0x90 | channel);
                t.events.push_back(
                    {tick, {off, static_cast<uint8_t>(open[which].second), uint8_t{0}}});
                open.erase(open.begin() + static_cast<std::ptrdiff_t>(which));
            } else if (what == 8) {
                t.events.push_back({tick, {static_cast<uint8_t>(0xC0 | channel), d1}});
            } else if (what == 9) {
                const uint8_t status[] = {0xA0, 0xB0, 0xD0, 0xE0};
                const uint8_t s = static_cast<uint8_t>(status[pick(4)] | channel);
                if ((s & 0xF0) == 0xD0) {
                    t.events.push_back({tick, {s, d1}});
                } else {
                    t.events.push_back({tick, {s, d1, d2}});
                }
            } else if (what == 10) {
                t.events.push_back({tick, {0xFF, 0x51, static_cast<uint8_t>(pick(256)), d1, d2}});
            } else {
                t.events.push_back({tick, {0xFF, 0x2E, d1, 0xFF}});
                t.events.push_back(
                    {tick + 5, {0xFF, 0x2D, d2, pick(2) ? uint8_t{0xFF} : d2, 0, 0, 0, 0}});
                tick += 5;
            }
        }
        for (const auto& [ch, key] : open) {
            tick += static_cast<uint64_t>(pick(50));
            t.events.push_back(
                {tick, {static_cast<uint8_t>(0x80 | ch), static_cast<uint8_t>(key), 0x40}});
        }
        t.end = tick + static_cast<uint64_t>(pick(3) == 0 ? 0 : pick(1000));
        song.tracks.push_back(t);
    }
    return song;
}

bool IsNote(const MidiEvent& e) {
    return e.bytes[0] < 0xA0;
}

// What a track holds besides its notes: every other event, in order of time, and where the
// track ends.
std::vector<MidiEvent> Others(const std::vector<MidiEvent>& events, bool tempo) {
    std::vector<MidiEvent> out;
    for (const MidiEvent& e : events) {
        if (IsNote(e)) continue;
        const bool isTempo = e.bytes[0] == 0xFF && e.bytes[1] == 0x51;
        if (isTempo == tempo) out.push_back(e);
    }
    return out;
}

MidiEvent Marker(uint64_t tick, const std::string& text) {
    MidiEvent e{tick, {0xFF, 0x06, static_cast<uint8_t>(text.size())}};
    for (char c : text) e.bytes.push_back(static_cast<uint8_t>(c));
    return e;
}

TEST(Midi, CompressedSongsComeBackWithTheSameNotesAndEvents) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const Song song = RandomSong(seed);
        const test::CompressOptions options{seed % 2 == 0, seed % 3 != 0};
        const ByteVec entry = test::CompressSong(song, options);
        const test::MidiFile midi = test::ReadMidiFile(Convert(entry));
        ASSERT_EQ(midi.format, 1);
        EXPECT_EQ(midi.division, static_cast<int>(song.division));
        ASSERT_EQ(midi.tracks.size(), song.tracks.size() + 1) << seed;

        std::vector<MidiEvent> tempo;
        for (std::size_t k = 0; k < song.tracks.size(); ++k) {
            const SongTrack& source = song.tracks[k];
            const std::vector<MidiEvent> expected = test::SongTrackEvents(source);
            const std::vector<MidiEvent>& got = midi.tracks[k + 1];
            EXPECT_EQ(test::PairNotes(got, 0), test::PairNotes(expected, 0)) << seed;

            std::vector<MidiEvent> others;
            for (const MidiEvent& e : Others(expected, false)) {
                if (e.bytes[0] == 0xFF && e.bytes[1] == 0x2E) {
                    others.push_back(Marker(e.tick, "loopStart"));
                } else if (e.bytes[0] == 0xFF && e.bytes[1] == 0x2D) {
                    others.push_back(Marker(e.tick, "loopEnd"));
                } else {
                    others.push_back(e);
                }
            }
            uint64_t end = source.end;
            for (const MidiEvent& e : expected) end = std::max(end, e.tick);
            others.push_back({end, {0xFF, 0x2F, 0x00}});
            EXPECT_EQ(Others(got, false), others) << seed << " track " << k;
            for (const MidiEvent& e : Others(expected, true)) tempo.push_back(e);
        }
        std::stable_sort(tempo.begin(), tempo.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        tempo.push_back({tempo.empty() ? 0 : tempo.back().tick, {0xFF, 0x2F, 0x00}});
        EXPECT_EQ(midi.tracks[0], tempo) << seed;
    }
}

TEST(Midi, NotesThatMeetOnOneKeyAndNotesOfNoLength) {
    SongTrack t;
    t.events = {{0, {0x90, 60, 100}}, {10, {0x80, 60, 0}}, {10, {0x90, 60, 90}},
                {10, {0x90, 61, 80}}, {10, {0x80, 61, 0}}, {20, {0x80, 60, 0}}};
    t.end = 20;
    Song song{96, {t}};
    const test::MidiFile midi = test::ReadMidiFile(Convert(test::CompressSong(song)));
    ASSERT_EQ(midi.tracks.size(), 2u);
    const std::vector<MidiEvent> expected = {{0, {0x90, 60, 100}},    {10, {0x80, 60, 0x40}},
                                             {10, {0x90, 60, 90}},    {10, {0x90, 61, 80}},
                                             {10, {0x80, 61, 0x40}},  {20, {0x80, 60, 0x40}},
                                             {20, {0xFF, 0x2F, 0x00}}};
    EXPECT_EQ(midi.tracks[1], expected);
}

TEST(Midi, WhatAMidiFileCannotHold) {
    SongTrack t{0, {{0, {0xC0, 1}}}, 0};
    for (uint32_t division : {0x8000u, 0x10000u}) {
        Song song{division, {t}};
        EXPECT_THROW(Convert(test::CompressSong(song)), SeqError) << division;
    }
    // Each gap in its track fits four bytes of delta; the tempo track's first one does not.
    SongTrack far{1, {{0x0FFFFFFF, {0xC0, 1}}, {0x1FFFFFFE, {0xC0, 2}}}, 0x1FFFFFFE};
    EXPECT_NO_THROW(Convert(test::CompressSong(Song{96, {far}})));
    far.events[1].bytes = {0xFF, 0x51, 1, 2, 3};
    EXPECT_THROW(Convert(test::CompressSong(Song{96, {far}})), SeqError);
}

// FluidSynth, a player of its own, plays a converted song as it plays the same notes written
// plainly at the default tempo: one render of each through one SoundFont, the same sound. The
// song's tempo doubles at one second, so its ticks only come out right with its tempo track.
TEST(Midi, FluidSynthPlaysAConvertedSongAsThePlainNotes) {
    if (!test::HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
    test::TempDir dir;
    const test::CompiledBank bank = test::CompileBank(test::SimplePlan({.percussion = true}));
    test::WriteFile(dir / "b.ctl", bank.ctl);
    test::WriteFile(dir / "b.tbl", bank.tbl);
    const std::string sf2 = dir / "b.sf2";
    ExportSoundFont(dir / "b.ctl", dir / "b.tbl", sf2, {}, {});

    // 480 ticks a quarter: 960 a second at 500000 microseconds, 1920 from tick 960 on.
    SongTrack t{3, {}, 2496};
    t.events = {{0, {0xFF, 0x51, 0x07, 0xA1, 0x20}},
                {0, {0xC0, 0}},
                {0, {0xFF, 0x2E, 0, 0xFF}},
                {0, {0x90, 60, 100}},
                {480, {0x80, 60, 0}},
                {576, {0x90, 67, 90}},
                {768, {0x90, 67, 0}},
                {960, {0xFF, 0x51, 0x03, 0xD0, 0x90}},
                {1344, {0x90, 64, 110}},
                {1536, {0x90, 72, 100}},
                {2112, {0x80, 72, 0}},
                {2304, {0x80, 64, 0}},
                {2304, {0xFF, 0x2D, 0, 0xFF, 0, 0, 0, 0}}};
    const std::string song = dir / "song.mid";
    test::WriteFile(song, Convert(test::CompressSong(Song{480, {t}})));

    constexpr uint32_t kRate = 22050;
    const test::Rendered got = test::RenderMidi(dir.path(), sf2, song, kRate);
    const test::Rendered plain = test::RenderNotes(dir.path(), sf2,
                                                   {{0, 0, 0, 60, 100, 0.0, 0.5},
                                                    {0, 0, 0, 67, 90, 0.6, 0.8},
                                                    {0, 0, 0, 64, 110, 1.2, 1.7},
                                                    {0, 0, 0, 72, 100, 1.3, 1.6}},
                                                   1.8, kRate);
    ASSERT_EQ(got.exitCode, 0) << got.messages;
    EXPECT_EQ(got.messages, "");
    ASSERT_GT(got.mono.size(), 17 * kRate / 10);
    EXPECT_GT(test::Peak(got.mono, kRate * 12 / 10, kRate * 16 / 10), 0.05);
    // Up to the tempo change the two are the same samples. After it FluidSynth rounds the
    // times it reaches through the new tempo to its own steps, which moves a note by a block of
    // 64 samples at most: there the loudness, 10 ms at a time, is the same.
    const std::size_t change = kRate * 95 / 100;
    auto head = [&](const std::vector<double>& v) {
        return std::vector<double>(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(change));
    };
    EXPECT_GT(test::Correlation(head(got.mono), head(plain.mono)), 0.999);
    auto loudness = [&](const std::vector<double>& v) {
        std::vector<double> out;
        for (std::size_t at = 0; at + kRate / 100 <= v.size(); at += kRate / 100) {
            double sum = 0;
            for (std::size_t k = at; k < at + kRate / 100; ++k) sum += v[k] * v[k];
            out.push_back(std::sqrt(sum));
        }
        return out;
    };
    EXPECT_GT(test::Correlation(loudness(got.mono), loudness(plain.mono)), 0.99);
}

TEST(Midi, TheCommandWritesEveryEntryAndPassesOverTheDamagedOnes) {
    test::TempDir dir;
    SongTrack t{0, {{0, {0x90, 60, 100}}, {96, {0x80, 60, 0}}}, 96};
    const ByteVec song = test::CompressSong(Song{96, {t}});
    ByteVec damaged = song;
    damaged.resize(damaged.size() - 3);  // no end of track
    ByteVec bank =
        test::BuildSeqBank({test::TinyMidiFile(), song, {}, damaged, ByteVec(80, 7), song});
    test::Bytes b{bank};
    b.BE32(4 + 8 * 5, 0x7FFFFFF0);  // the last entry lies outside the bank
    test::WriteFile(dir / "songs.sbk", b.data);

    std::vector<std::string> written, skipped;
    const int32_t n = WriteSequenceMidis(dir / "songs.sbk", dir.path(),
                                         {[&](const std::string& s) { written.push_back(s); },
                                          [&](const std::string& s) { skipped.push_back(s); }});
    EXPECT_EQ(n, 3);
    const std::string sep(1, PathSeparator());
    EXPECT_EQ(written, (std::vector<std::string>{dir.path() + sep + "Seq_1.mid",
                                                 dir.path() + sep + "Seq_2.mid"}));
    EXPECT_EQ(skipped,
              (std::vector<std::string>{
                  "Seq_4: track 1 has no end: it runs to the entry's end",
                  "Seq_5: the entry is neither a MIDI file nor a compressed sequence: track 1 "
                  "starts outside the entry, at $07070707",
                  "Seq_6: the entry (" + std::to_string(song.size()) +
                      " bytes at offset 2147483632) does not lie inside the bank"}));
    EXPECT_EQ(test::ReadFile(dir / "Seq_1.mid"), test::TinyMidiFile());
    EXPECT_EQ(test::ReadFile(dir / "Seq_2.mid"), Convert(song));
    EXPECT_FALSE(std::filesystem::exists(dir / "Seq_3.mid"));

    test::WriteFile(dir / "no.sbk", {'B', '1', 0, 1});
    EXPECT_THROW(WriteSequenceMidis(dir / "no.sbk", dir.path(), {}), Error);
}

TEST(Midi, ABankWhoseFilesWouldOutgrowItIsRefusedBeforeAnyIsWritten) {
    test::TempDir dir;
    const ByteVec entry = test::RepeatingEntry(400);
    // Each entry on its own is a sound song well within its bound.
    const uint64_t midiSize = Convert(entry).size();
    EXPECT_GT(midiSize, 50 * entry.size());
    const ByteVec bank = test::SharingBank(entry, 64);
    const uint64_t limit = MaxMidiOutput(bank.size());
    ASSERT_GT(64 * midiSize, 4 * limit);
    test::WriteFile(dir / "songs.sbk", bank);
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);

    // The first entry that takes the files past the limit ends the count.
    const uint64_t counted = (limit / midiSize + 1) * midiSize;
    try {
        WriteSequenceMidis(dir / "songs.sbk", out, {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), OutputTooLarge(counted, limit));
        EXPECT_EQ(e.path(), dir / "songs.sbk");
    }
    EXPECT_TRUE(std::filesystem::is_empty(out));

    // As many as the limit holds are written, each as it is alone.
    int fit = 1;
    while (static_cast<uint64_t>(fit + 1) * midiSize <=
           MaxMidiOutput(test::SharingBank(entry, fit + 1).size()))
        ++fit;
    test::WriteFile(dir / "fit.sbk", test::SharingBank(entry, fit));
    std::vector<std::string> written;
    EXPECT_EQ(WriteSequenceMidis(dir / "fit.sbk", out,
                                 {[&](const std::string& s) { written.push_back(s); }, {}}),
              0);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(fit));
    EXPECT_EQ(test::ReadFile(written.back()), Convert(entry));
}

TEST(Midi, ABankOfEntriesLyingOverOneAnotherIsRefusedBeforeTheyAreAllDecoded) {
    test::TempDir dir;
    // 64 entries at one offset, each 4 bytes longer than the one before: every one a song of its
    // own, and each would be decoded anew.
    const ByteVec entry = test::RepeatingEntry(400);
    test::Bytes b{test::SharingBank(entry, 64)};
    for (std::size_t k = 0; k < 64; ++k) {
        b.BE32(8 + 8 * k, static_cast<uint32_t>(entry.size() + 4 * k));
    }
    b.data.resize(b.data.size() + 4 * 64);
    test::WriteFile(dir / "songs.sbk", b.data);
    uint64_t decoded = 0;
    for (std::size_t k = 0; decoded <= kMaxSeqOverlap * b.data.size(); ++k) {
        decoded += entry.size() + 4 * k;
    }
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    try {
        WriteSequenceMidis(dir / "songs.sbk", out, {});
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), EntriesOverlap(decoded, b.data.size()));
        EXPECT_EQ(e.path(), dir / "songs.sbk");
    }
    EXPECT_TRUE(std::filesystem::is_empty(out));
}

}  // namespace
}  // namespace bh
