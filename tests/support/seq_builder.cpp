#include "support/seq_builder.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace bh::test {
namespace {

void PutVlq(ByteVec& out, uint64_t value) {
    uint8_t groups[10];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void PutBE32(ByteVec& out, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

bool IsNoteOff(const ByteVec& b) {
    return (b[0] & 0xF0) == 0x80 || ((b[0] & 0xF0) == 0x90 && b[2] == 0);
}

// The unpacked stream of a track: note-ons with durations, no note-offs.
ByteVec TrackStream(const SongTrack& track, bool runningStatus) {
    struct Out {
        uint64_t tick;
        ByteVec bytes;
    };
    std::vector<Out> events;
    std::map<std::pair<int, int>, std::vector<std::size_t>> open;  // channel, key: note-ons
    std::vector<uint64_t> durations;
    std::vector<std::size_t> noteOf;  // per event: index into durations, or npos
    for (const SongEvent& e : track.events) {
        const ByteVec& b = e.bytes;
        if (b[0] != 0xFF && IsNoteOff(b)) {
            auto& stack = open[{b[0] & 0x0F, b[1]}];
            if (stack.empty()) throw std::runtime_error("note-off without note-on");
            const std::size_t at = stack.back();
            stack.pop_back();
            durations[noteOf[at]] = e.tick - events[at].tick;
            continue;
        }
        noteOf.push_back(std::string::npos);
        if ((b[0] & 0xF0) == 0x90) {
            open[{b[0] & 0x0F, b[1]}].push_back(events.size());
            noteOf.back() = durations.size();
            durations.push_back(0);
        }
        events.push_back({e.tick, b});
    }
    ByteVec stream;
    uint64_t now = 0;
    uint8_t running = 0;
    std::vector<std::size_t> loopStarts;  // stream positions behind each loop start
    for (std::size_t k = 0; k < events.size(); ++k) {
        const Out& e = events[k];
        PutVlq(stream, e.tick - now);
        now = e.tick;
        ByteVec bytes = e.bytes;
        if (bytes[0] == 0xFF) {
            running = 0;
            if (bytes[1] == 0x2D && bytes.size() == 8 && !loopStarts.empty()) {
                // The distance back from this event's end to its loop's start.
                const std::size_t end = stream.size() + bytes.size();
                const auto distance = static_cast<uint32_t>(end - loopStarts.back());
                loopStarts.pop_back();
                for (int i = 0; i < 4; ++i)
                    bytes[4 + i] = static_cast<uint8_t>(distance >> (24 - 8 * i));
            }
            stream.insert(stream.end(), bytes.begin(), bytes.end());
            if (bytes[1] == 0x2E) loopStarts.push_back(stream.size());
            continue;
        }
        auto from = bytes.begin();
        if (runningStatus && bytes[0] == running) ++from;
        running = bytes[0];
        stream.insert(stream.end(), from, bytes.end());
        if (noteOf[k] != std::string::npos) PutVlq(stream, durations[noteOf[k]]);
    }
    PutVlq(stream, track.end - now);
    stream.push_back(0xFF);
    stream.push_back(0x2F);
    return stream;
}

uint32_t BE32(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

ByteVec PackPatterns(const ByteVec& entry, const ByteVec& stream) {
    ByteVec work = entry;
    const std::size_t base = entry.size();
    std::size_t i = 0;
    while (i < stream.size()) {
        const std::size_t code = work.size();
        std::size_t bestLength = 0, bestFrom = 0;
        // Sources wholly before the code; longer than the 4 bytes of the code itself.
        const std::size_t lowest = code > 0xFFFF ? code - 0xFFFF : 0;
        for (std::size_t from = lowest; from < code; ++from) {
            const std::size_t distance = code - from;
            if ((distance >> 8) == 0xFE) continue;  // FE FE would read as a literal
            std::size_t n = 0;
            while (n < 255 && i + n < stream.size() && from + n < code &&
                   work[from + n] == stream[i + n]) {
                ++n;
            }
            if (n > bestLength) {
                bestLength = n;
                bestFrom = from;
            }
        }
        if (bestLength > 4) {
            const std::size_t distance = code - bestFrom;
            work.insert(work.end(),
                        {0xFE, static_cast<uint8_t>(distance >> 8), static_cast<uint8_t>(distance),
                         static_cast<uint8_t>(bestLength)});
            i += bestLength;
        } else {
            work.push_back(stream[i]);
            if (stream[i] == 0xFE) work.push_back(0xFE);
            ++i;
        }
    }
    return ByteVec(work.begin() + static_cast<std::ptrdiff_t>(base), work.end());
}

ByteVec CompressSong(const Song& song, const CompressOptions& options) {
    ByteVec entry(68, 0);
    PutBE32(entry, 64, song.division);
    for (const SongTrack& track : song.tracks) {
        PutBE32(entry, 4 * static_cast<std::size_t>(track.slot),
                static_cast<uint32_t>(entry.size()));
        const ByteVec stream = TrackStream(track, options.runningStatus);
        const ByteVec stored = options.patterns ? PackPatterns(entry, stream) : [&] {
            ByteVec literal;
            for (uint8_t b : stream) {
                literal.push_back(b);
                if (b == 0xFE) literal.push_back(0xFE);
            }
            return literal;
        }();
        entry.insert(entry.end(), stored.begin(), stored.end());
    }
    return entry;
}

ByteVec BuildSeqBank(const std::vector<ByteVec>& entries) {
    const std::size_t table = 4 + 8 * entries.size();
    ByteVec bank(table, 0);
    bank[0] = 'S';
    bank[1] = '1';
    bank[2] = static_cast<uint8_t>(entries.size() >> 8);
    bank[3] = static_cast<uint8_t>(entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        while (bank.size() % 4 != 0) bank.push_back(0);
        PutBE32(bank, 4 + 8 * k, entries[k].empty() ? 0 : static_cast<uint32_t>(bank.size()));
        PutBE32(bank, 8 + 8 * k, static_cast<uint32_t>(entries[k].size()));
        bank.insert(bank.end(), entries[k].begin(), entries[k].end());
    }
    while (bank.size() % 4 != 0) bank.push_back(0);
    return bank;
}

ByteVec RepeatingEntry(int repeats) {
    constexpr std::size_t kHeader = 68;
    ByteVec entry(kHeader, 0);
    PutBE32(entry, 0, kHeader);  // track 1
    PutBE32(entry, 64, 96);      // the division
    for (int n = 0; n < 51; ++n) entry.insert(entry.end(), {0x00, 0x90, 0x3C, 0x64, 0x01});
    for (int n = 0; n < repeats; ++n) {
        const std::size_t distance = entry.size() - kHeader;
        entry.insert(entry.end(), {0xFE, static_cast<uint8_t>(distance >> 8),
                                   static_cast<uint8_t>(distance), 0xFF});
    }
    entry.insert(entry.end(), {0x00, 0xFF, 0x2F});
    return entry;
}

ByteVec SharingBank(const ByteVec& entry, int count) {
    const auto n = static_cast<std::size_t>(count);
    ByteVec bank(4 + 8 * n, 0);
    bank[0] = 'S';
    bank[1] = '1';
    bank[2] = static_cast<uint8_t>(n >> 8);
    bank[3] = static_cast<uint8_t>(n);
    for (std::size_t k = 0; k < n; ++k) {
        PutBE32(bank, 4 + 8 * k, static_cast<uint32_t>(4 + 8 * n));
        PutBE32(bank, 8 + 8 * k, static_cast<uint32_t>(entry.size()));
    }
    bank.insert(bank.end(), entry.begin(), entry.end());
    return bank;
}

ByteVec TinyMidiFile() {
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6,  0, 0,    0,  1,   0,  96,  //
            'M', 'T', 'r', 'k', 0, 0, 0, 12, 0, 0x90, 60, 100, 96, 0x80, 60, 64, 0, 0xFF, 0x2F, 0};
}

Song DemoSong() {
    SongTrack lead{0, {}, 0}, bass{1, {}, 0};
    lead.events = {{0, {0xFF, 0x51, 0x07, 0xA1, 0x20}}, {0, {0xC0, 0}}, {0, {0xFF, 0x2E, 0, 0xFF}}};
    const uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
    uint64_t t = 0;
    for (uint8_t key : keys) {
        if (t == 768) lead.events.push_back({t, {0xFF, 0x51, 0x05, 0x16, 0x15}});
        lead.events.push_back({t, {0x90, key, 100}});
        lead.events.push_back({t + 90, {0x80, key, 0}});
        t += 96;
    }
    lead.events.push_back({t, {0xFF, 0x2D, 0, 0xFF, 0, 0, 0, 0}});
    lead.end = t;
    bass.events = {{0, {0xC1, 32}}, {0, {0xB1, 7, 110}}};
    for (uint64_t at = 0; at < t; at += 384) {
        bass.events.push_back({at, {0x91, 36, 110}});
        bass.events.push_back({at + 380, {0x81, 36, 0}});
    }
    bass.events.push_back({t - 10, {0xE1, 0x00, 0x50}});
    bass.end = t;
    return Song{96, {lead, bass}};
}

ByteVec DemoSeqBank() {
    return BuildSeqBank({CompressSong(DemoSong()), TinyMidiFile()});
}

MidiFile ReadMidiFile(const ByteVec& b) {
    auto fail = [](const char* why) { throw std::runtime_error(std::string("MIDI file: ") + why); };
    if (b.size() < 14 || std::string(b.begin(), b.begin() + 4) != "MThd" || BE32(b, 4) != 6) {
        fail("no MThd chunk of 6 bytes");
    }
    MidiFile file;
    file.format = b[8] << 8 | b[9];
    const int count = b[10] << 8 | b[11];
    file.division = b[12] << 8 | b[13];
    std::size_t at = 14;
    while (at < b.size()) {
        if (b.size() - at < 8) fail("a chunk header past the end");
        const std::string id(b.begin() + static_cast<std::ptrdiff_t>(at),
                             b.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const std::size_t size = BE32(b, at + 4);
        at += 8;
        if (size > b.size() - at) fail("a chunk past the end");
        const std::size_t end = at + size;
        if (id != "MTrk") fail("a chunk that is no MTrk");
        std::vector<MidiEvent> track;
        uint64_t tick = 0;
        uint8_t running = 0;
        auto byte = [&]() -> uint8_t {
            if (at >= end) fail("an event past its track's end");
            return b[at++];
        };
        auto vlq = [&]() -> uint64_t {
            uint64_t v = 0;
            for (int n = 0; n < 4; ++n) {
                const uint8_t x = byte();
                v = v << 7 | (x & 0x7F);
                if (x < 0x80) return v;
            }
            fail("a number of more than 4 bytes");
            return 0;
        };
        bool ended = false;
        while (at < end) {
            if (ended) fail("events behind end of track");
            tick += vlq();
            MidiEvent e;
            e.tick = tick;
            uint8_t status = byte();
            if (status < 0x80) {
                if (running == 0) fail("running status without status");
                --at;
                status = running;
            }
            e.bytes.push_back(status);
            if (status == 0xFF) {
                e.bytes.push_back(byte());
                const auto n = static_cast<std::size_t>(vlq());
                e.bytes.push_back(static_cast<uint8_t>(n));
                for (std::size_t k = 0; k < n; ++k) e.bytes.push_back(byte());
                if (e.bytes[1] == 0x2F) ended = true;
            } else if (status == 0xF0 || status == 0xF7) {
                const auto n = static_cast<std::size_t>(vlq());
                for (std::size_t k = 0; k < n; ++k) e.bytes.push_back(byte());
            } else {
                running = status;
                const int data = (status & 0xE0) == 0xC0 ? 1 : 2;
                for (int k = 0; k < data; ++k) {
                    const uint8_t x = byte();
                    if (x >= 0x80) fail("a data byte above 0x7F");
                    e.bytes.push_back(x);
                }
            }
            track.push_back(e);
        }
        if (!ended) fail("a track without end of track");
        file.tracks.push_back(std::move(track));
    }
    if (static_cast<int>(file.tracks.size()) != count) fail("a track count that is wrong");
    return file;
}

std::vector<Note> PairNotes(const std::vector<MidiEvent>& events, int track) {
    std::vector<Note> notes;
    std::map<std::pair<int, int>, std::vector<std::size_t>> open;
    for (const MidiEvent& e : events) {
        if (e.bytes[0] >= 0xF0 || (e.bytes[0] & 0xF0) > 0x90) continue;
        const int channel = e.bytes[0] & 0x0F;
        const int key = e.bytes[1];
        auto& stack = open[{channel, key}];
        if (!IsNoteOff(e.bytes)) {
            stack.push_back(notes.size());
            notes.push_back({track, channel, key, e.bytes[2], e.tick, 0});
            continue;
        }
        if (stack.empty()) throw std::runtime_error("note-off without note-on");
        notes[stack.back()].length = e.tick - notes[stack.back()].start;
        stack.pop_back();
    }
    for (const auto& [where, stack] : open) {
        if (!stack.empty()) throw std::runtime_error("a note without note-off");
    }
    return notes;
}

std::vector<MidiEvent> SongTrackEvents(const SongTrack& track) {
    std::vector<MidiEvent> out;
    for (const SongEvent& e : track.events) {
        MidiEvent m{e.tick, e.bytes};
        if (e.bytes[0] == 0xFF) {
            m.bytes = {0xFF, e.bytes[1], static_cast<uint8_t>(e.bytes.size() - 2)};
            m.bytes.insert(m.bytes.end(), e.bytes.begin() + 2, e.bytes.end());
        }
        out.push_back(m);
    }
    return out;
}

ByteVec TwoProgramSong() {
    SongTrack t{0,
                {{0, {0x90, 60, 100}},
                 {96, {0x80, 60, 0}},
                 {96, {0xC1, 1}},
                 {96, {0x91, 64, 100}},
                 {192, {0x81, 64, 0}}},
                192};
    return CompressSong(Song{96, {t}});
}

}  // namespace bh::test
