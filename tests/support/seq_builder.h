// Sequence fixtures from scratch: songs as MIDI files hold them, a compressor of our own that
// packs them into the console's compressed sequences, sequence banks, and a small reader of
// Standard MIDI Files to check what the converter wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/builders.h"

namespace bh::test {

// One event at its absolute tick: a channel message as MIDI has it (8n and 9n with velocity 0
// end a note), or a meta event in the compressed spelling without a length byte: FF 51 t1 t2
// t3, FF 2E a b, FF 2D count current o1 o2 o3 o4.
struct SongEvent {
    uint64_t tick = 0;
    ByteVec bytes;
};

struct SongTrack {
    int slot = 0;                   // 0 to 15
    std::vector<SongEvent> events;  // in order of time
    uint64_t end = 0;               // the tick of its end of track, at or after the last event
};

struct Song {
    uint32_t division = 96;
    std::vector<SongTrack> tracks;
};

struct CompressOptions {
    bool runningStatus = true;
    bool patterns = true;  // back-references to earlier bytes, into earlier tracks too
};

// The compressed entry: the 68-byte header, then each track. A note-off ends the most recent
// unmatched note-on of the same channel and key, whose duration it becomes.
ByteVec CompressSong(const Song& song, const CompressOptions& options = {});

// The stored bytes of a track stream, packed with FE codes against what stands before it in
// entry (the track's own earlier bytes included); FE in the stream becomes FE FE.
ByteVec PackPatterns(const ByteVec& entry, const ByteVec& stream);

// "S1", the count, the table, then every entry padded to 4 bytes.
ByteVec BuildSeqBank(const std::vector<ByteVec>& entries);

// A compressed song of two notes on two channels, program 0 and then program 1: only a bank
// with two instruments plays both.
ByteVec TwoProgramSong();

// A compressed entry of one track that is mostly back-references: 51 notes, then repeats
// codes that copy all 255 of their bytes again, 4 bytes standing for 255 each. It stays within
// what one entry may expand to, and its MIDI file is some 85 times its size.
ByteVec RepeatingEntry(int repeats);

// A bank of count entries that all name the same bytes, entry's, behind the table.
ByteVec SharingBank(const ByteVec& entry, int count);

// A minimal Standard MIDI File of type 0 with one note, as a song entry.
ByteVec TinyMidiFile();

// A short song of two tracks (a scale over a bass line, a tempo change, an endless loop).
Song DemoSong();

// The demo sequence bank: DemoSong compressed, then TinyMidiFile.
ByteVec DemoSeqBank();

// A note of a MIDI file or of a song, paired by the same rule as the compressor's.
struct Note {
    int track = 0;
    int channel = 0;
    int key = 0;
    int velocity = 0;
    uint64_t start = 0;
    uint64_t length = 0;
    bool operator==(const Note&) const = default;
};

struct MidiEvent {
    uint64_t tick = 0;
    ByteVec bytes;  // status and data; meta events as FF type length data
    bool operator==(const MidiEvent&) const = default;
};

struct MidiFile {
    int format = -1;
    int division = 0;
    std::vector<std::vector<MidiEvent>> tracks;  // end of track included
};

// Throws std::runtime_error on anything malformed: a chunk past the end, a wrong track count,
// a track without end of track or with events behind it, a data byte above 0x7F.
MidiFile ReadMidiFile(const ByteVec& bytes);

// Every note of the events, in order of their note-ons; throws on a note-off without a note.
std::vector<Note> PairNotes(const std::vector<MidiEvent>& events, int track);

// The song's events as MIDI events (meta events in MIDI's spelling).
std::vector<MidiEvent> SongTrackEvents(const SongTrack& track);

}  // namespace bh::test
