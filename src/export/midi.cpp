#include "export/midi.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string_view>

#include "common/byte_writer.h"
#include "common/error.h"
#include "common/file.h"
#include "seq/seq_bank.h"

namespace bh {
namespace {

constexpr uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of seven bits
constexpr uint8_t kNoteOffVelocity = 0x40;  // MIDI's default for keyboards without release velocity

// One event of an output track at its absolute tick; order breaks ties. The bytes are made
// only as the track is written, so that a song of many notes costs no allocation per event.
struct Timed {
    enum class What : uint8_t { Event, NoteOff, End };
    uint64_t tick;
    uint64_t order;
    const SeqEvent* event;  // none for the end of track
    What what;
};

void Vlq(ByteWriter& w, uint32_t value) {
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (n > 1) w.U8(static_cast<uint8_t>(groups[--n] | 0x80));
    w.U8(groups[0]);
}

// A marker meta event; its text is short enough for a length of one byte.
void Marker(ByteWriter& w, std::string_view text) {
    w.U8(0xFF);
    w.U8(0x06);
    w.U8(static_cast<uint8_t>(text.size()));
    w.Tag(text);
}

void Put(ByteWriter& w, const Timed& t) {
    using Kind = SeqEvent::Kind;
    if (t.what == Timed::What::End) {
        w.Bytes(std::array<uint8_t, 3>{0xFF, 0x2F, 0x00});
        return;
    }
    const SeqEvent& e = *t.event;
    if (t.what == Timed::What::NoteOff) {
        w.U8(static_cast<uint8_t>(0x80 | (e.Status & 0x0F)));
        w.U8(e.Data1);
        w.U8(kNoteOffVelocity);
        return;
    }
    switch (e.kind) {
        case Kind::Tempo:
            w.Bytes(std::array<uint8_t, 6>{0xFF, 0x51, 0x03, static_cast<uint8_t>(e.Value >> 16),
                                           static_cast<uint8_t>(e.Value >> 8),
                                           static_cast<uint8_t>(e.Value)});
            break;
        case Kind::LoopStart:
            Marker(w, "loopStart");
            break;
        case Kind::LoopEnd:
            Marker(w, "loopEnd");
            break;
        case Kind::Note:
        case Kind::Channel:
            w.U8(e.Status);
            w.U8(e.Data1);
            if (!e.OneDataByte()) w.U8(e.Data2);
            break;
    }
}

void Track(ByteWriter& w, std::vector<Timed> events, uint64_t endTick) {
    std::stable_sort(events.begin(), events.end(), [](const Timed& a, const Timed& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    if (!events.empty()) endTick = std::max(endTick, events.back().tick);
    events.push_back({endTick, 0, nullptr, Timed::What::End});
    const std::size_t chunk = w.BeginChunk("MTrk");
    uint64_t now = 0;
    for (const Timed& e : events) {
        if (e.tick - now > kMaxDelta) {
            throw SeqError("two events lie " + std::to_string(e.tick - now) +
                           " ticks apart, more than a MIDI file can hold");
        }
        Vlq(w, static_cast<uint32_t>(e.tick - now));
        Put(w, e);
        now = e.tick;
    }
    w.EndChunk(chunk);
}

}  // namespace

std::vector<uint8_t> CompressedSeqToMidi(const CompressedSeq& seq) {
    // The top bit would make it a frame rate.
    if (seq.Division == 0 || seq.Division > 0x7FFF) {
        throw SeqError("the division " + std::to_string(seq.Division) +
                       " does not fit a MIDI file");
    }
    ByteWriter w(Endian::Big);
    const std::size_t head = w.BeginChunk("MThd");
    w.U16(1);
    w.U16(static_cast<uint16_t>(seq.Tracks.size() + 1));
    w.U16(static_cast<uint16_t>(seq.Division));
    w.EndChunk(head);

    using What = Timed::What;
    std::vector<Timed> tempo;
    uint64_t tempoOrder = 0;
    std::vector<std::vector<Timed>> tracks;
    for (const SeqTrack& track : seq.Tracks) {
        std::vector<Timed> out;
        out.reserve(track.Events.size() * 2);
        // At one tick, the notes that end there go first, so that a note that starts again on
        // the same key is not ended by its predecessor; everything else keeps its order, and a
        // note of no length ends right behind its start.
        uint64_t order = 1;
        for (const SeqEvent& e : track.Events) {
            if (e.kind == SeqEvent::Kind::Tempo) {
                tempo.push_back({e.Tick, tempoOrder++, &e, What::Event});
                continue;
            }
            out.push_back({e.Tick, order++, &e, What::Event});
            if (e.kind == SeqEvent::Kind::Note) {
                const uint64_t offOrder = e.Value == 0 ? order++ : 0;
                out.push_back({e.Tick + e.Value, offOrder, &e, What::NoteOff});
            }
        }
        tracks.push_back(std::move(out));
    }
    Track(w, std::move(tempo), 0);
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        Track(w, std::move(tracks[k]), seq.Tracks[k].EndTick);
    }
    return w.Take();
}

void WriteOutputFile(const OutputPath& path, std::span<const uint8_t> bytes,
                     std::span<const FileId> inputs) {
    OutputFile file = OutputFile::Create(path, inputs);
    file.Write(bytes);
    file.Commit();
}

namespace {

// The MIDI file of an entry that is no MIDI file already: a compressed one converted, none for
// an empty one. SeqError for one that is neither.
std::vector<uint8_t> MidiBytes(std::span<const uint8_t> entry) {
    switch (SeqEntryKind(entry, static_cast<uint32_t>(entry.size()))) {
        case SeqKind::Compressed:
            return CompressedSeqToMidi(DecodeCompressedSeq(entry));
        case SeqKind::Unknown:
            throw SeqError(
                "the entry is neither a MIDI file nor a compressed sequence: " +
                CompressedHeaderFault(entry, static_cast<uint32_t>(entry.size())).value_or(""));
        case SeqKind::Empty:
        case SeqKind::Midi:
            break;
    }
    return {};
}

}  // namespace

int32_t WriteSequenceMidis(const std::string& sbkPath, const std::string& outDir,
                           const MidiSinks& sinks) {
    FileId input;
    const std::vector<uint8_t> bytes = ReadWholeFile(sbkPath, WholeFile::SequenceBank, &input);
    const SeqBank bank(bytes, sbkPath);

    // The first pass finds what each entry gives and how large its file is, so that a bank
    // asking for too much is refused with nothing written. Entries that name the same bytes
    // give the same file and are judged once. The files converted are kept for the second
    // pass up to a few dozen MiB; past that they are converted again, rather than held.
    struct Plan {
        SeqKind kind = SeqKind::Unknown;
        std::string reason;  // empty when it is written
        uint64_t size = 0;
        std::shared_ptr<const std::vector<uint8_t>> midi;  // a converted file, when kept
    };
    constexpr uint64_t kMaxKept = uint64_t{64} << 20;
    uint64_t kept = 0;
    std::vector<Plan> plans(static_cast<std::size_t>(bank.Count()));
    std::map<std::pair<int32_t, uint32_t>, Plan> seen;
    const uint64_t limit = MaxMidiOutput(bytes.size());
    uint64_t total = 0;
    uint64_t decoded = 0;  // the lengths of the distinct compressed entries
    for (int32_t k = 0; k < bank.Count(); ++k) {
        const SeqEntry& at = bank.Entry(k);
        auto [known, fresh] = seen.try_emplace({at.Offset, at.Length});
        Plan& plan = known->second;
        if (fresh) {
            try {
                const std::span<const uint8_t> entry = bank.Bytes(k);
                plan.kind = SeqEntryKind(entry, static_cast<uint32_t>(entry.size()));
                if (plan.kind == SeqKind::Compressed) {
                    decoded += entry.size();
                    if (decoded > kMaxSeqOverlap * bytes.size()) {
                        throw Error(EntriesOverlap(decoded, bytes.size()), sbkPath);
                    }
                }
                if (plan.kind == SeqKind::Midi) {
                    plan.size = entry.size();
                } else {
                    std::vector<uint8_t> midi = MidiBytes(entry);
                    plan.size = midi.size();
                    if (plan.kind == SeqKind::Compressed && kept + plan.size <= kMaxKept) {
                        kept += plan.size;
                        plan.midi = std::make_shared<const std::vector<uint8_t>>(std::move(midi));
                    }
                }
            } catch (const SeqError& e) {
                plan.reason = e.what();
            }
        }
        plans[static_cast<std::size_t>(k)] = plan;
        total += plan.size;
        if (total > limit) throw Error(OutputTooLarge(total, limit), sbkPath);
    }

    // The folder named is followed, a link or not. Every song that will be written is checked
    // before the first is.
    const Folder folder = Folder::Open(outDir);
    auto nameOf = [](int32_t k) { return "Seq_" + std::to_string(k + 1); };
    for (int32_t k = 0; k < bank.Count(); ++k) {
        const Plan& plan = plans[static_cast<std::size_t>(k)];
        if (plan.kind == SeqKind::Empty || !plan.reason.empty()) continue;
        RefuseInput(folder.PathOf(nameOf(k) + ".mid"), std::span(&input, 1));
    }
    OutputBatch batch;
    int32_t skipped = 0;
    for (int32_t k = 0; k < bank.Count(); ++k) {
        const Plan& plan = plans[static_cast<std::size_t>(k)];
        if (plan.kind == SeqKind::Empty) continue;
        const std::string name = nameOf(k);
        MidiEntry entry;
        entry.number = k + 1;
        entry.kind = plan.kind;
        entry.path = folder.PathOf(name + ".mid");
        if (!plan.reason.empty()) {
            ++skipped;
            entry.reason = plan.reason;
            if (sinks.skipped) sinks.skipped(name + ": " + entry.reason);
            if (sinks.entry) sinks.entry(entry);
            continue;
        }
        const std::span<const uint8_t> stored = bank.Bytes(k);
        std::span<const uint8_t> out = stored;
        std::vector<uint8_t> midi;
        if (plan.kind == SeqKind::Compressed) {
            if (plan.midi) {
                out = *plan.midi;
            } else {
                midi = MidiBytes(stored);
                out = midi;
            }
        }
        WriteOutputFile(OutputPath(folder, name + ".mid"), out, std::span(&input, 1));
        entry.fileSize = out.size();
        if (sinks.written) sinks.written(entry.path);
        if (sinks.entry) sinks.entry(entry);
    }
    batch.Finish();
    return skipped;
}

}  // namespace bh
