#include "seq/compressed.h"

#include <optional>
#include <string>

#include "common/text.h"
#include "seq/seq_bank.h"

namespace bh {
namespace {

std::string At(uint32_t position) {
    return "$" + Hex(position, 4);
}

// The bytes of one track with the pattern codes undone: FE FE is one FE; FE hi lo len reads
// len bytes from the FE's position less (hi << 8 | lo), which hold no further codes, and then
// goes on behind the code.
class TrackStream {
  public:
    TrackStream(std::span<const uint8_t> entry, uint32_t start, uint64_t& budget)
        : entry_(entry), position_(start), budget_(budget) {}

    // Where the stream stands in the entry: the next stored byte, or the code being copied.
    uint32_t Position() const { return copyLeft_ > 0 ? codeAt_ : position_; }

    // The next byte; none at the entry's end.
    std::optional<uint8_t> Next() {
        const auto size = static_cast<uint32_t>(entry_.size());
        for (;;) {
            if (copyLeft_ > 0) {
                --copyLeft_;
                return Spend(entry_[copyFrom_++]);
            }
            if (position_ >= size) return std::nullopt;
            const uint8_t b = entry_[position_];
            if (b != 0xFE) {
                ++position_;
                return Spend(b);
            }
            if (size - position_ >= 2 && entry_[position_ + 1] == 0xFE) {
                position_ += 2;
                return Spend(0xFE);
            }
            if (size - position_ < 4) {
                throw SeqError("the pattern code at " + At(position_) +
                               " runs past the entry's end");
            }
            const uint32_t distance = entry_[position_ + 1] << 8 | entry_[position_ + 2];
            const uint32_t length = entry_[position_ + 3];
            if (distance > position_) {
                throw SeqError("the back-reference at " + At(position_) +
                               " reaches before the entry's first byte");
            }
            const uint32_t from = position_ - distance;
            if (length > size - from) {
                throw SeqError("the back-reference at " + At(position_) +
                               " reaches past the entry's end");
            }
            codeAt_ = position_;
            position_ += 4;
            copyFrom_ = from;
            copyLeft_ = length;
        }
    }

  private:
    uint8_t Spend(uint8_t b) {
        if (budget_ == 0) {
            throw SeqError("the tracks expand to more than " + std::to_string(kMaxSeqExpansion) +
                           " times the entry's size");
        }
        --budget_;
        return b;
    }

    std::span<const uint8_t> entry_;
    uint32_t position_;
    uint64_t& budget_;
    uint32_t codeAt_ = 0;
    uint32_t copyFrom_ = 0;
    uint32_t copyLeft_ = 0;
};

class TrackDecoder {
  public:
    TrackDecoder(std::span<const uint8_t> entry, int32_t index, uint32_t start, uint64_t& budget,
                 uint32_t& events)
        : stream_(entry, start, budget), index_(index), events_(events) {}

    SeqTrack Decode() {
        SeqTrack track;
        track.Index = index_;
        uint64_t tick = 0;
        uint8_t running = 0;  // none
        for (;;) {
            eventAt_ = stream_.Position();
            tick += Number(true);
            eventAt_ = stream_.Position();
            const uint8_t first = Byte();
            uint8_t status = first;
            std::optional<uint8_t> data;
            if (first < 0x80) {
                if (running == 0) {
                    throw SeqError("the data byte at " + At(eventAt_) + " in track " + Track() +
                                   " has no status to run on");
                }
                status = running;
                data = first;
            }
            SeqEvent e;
            e.Tick = tick;
            if (status == 0xFF) {
                running = 0;  // every meta event clears it
                if (!Meta(e)) {
                    track.EndTick = tick;
                    return track;
                }
            } else if (status >= 0xF0) {
                throw SeqError("the event $" + Hex(status, 2) + " at " + At(eventAt_) +
                               " in track " + Track() + " is not known");
            } else {
                running = status;
                e.Status = status;
                e.Data1 = DataByte(data);
                e.kind = (status & 0xF0) == 0x90 ? SeqEvent::Kind::Note : SeqEvent::Kind::Channel;
                if (!e.OneDataByte()) e.Data2 = DataByte(std::nullopt);
                if (e.kind == SeqEvent::Kind::Note) e.Value = Number(false);
            }
            if (events_ == kMaxSeqEvents) {
                throw SeqError("the song holds more than " + std::to_string(kMaxSeqEvents) +
                               " events");
            }
            ++events_;
            track.Events.push_back(e);
        }
    }

  private:
    std::string Track() const { return std::to_string(index_ + 1); }

    uint8_t Byte() {
        std::optional<uint8_t> b = stream_.Next();
        if (!b) {
            throw SeqError("the event at " + At(eventAt_) + " in track " + Track() +
                           " runs past the entry's end");
        }
        return *b;
    }

    uint8_t DataByte(std::optional<uint8_t> given) {
        const uint8_t b = given ? *given : Byte();
        // A MIDI file would read such a byte as a status.
        if (b >= 0x80) {
            throw SeqError("the event at " + At(eventAt_) + " in track " + Track() +
                           " has a data byte above $7F");
        }
        return b;
    }

    // A variable-length number of at most four bytes, as MIDI files have them.
    uint32_t Number(bool delta) {
        const uint32_t at = stream_.Position();
        uint32_t value = 0;
        for (int n = 0; n < 4; ++n) {
            std::optional<uint8_t> b = stream_.Next();
            if (!b) {
                if (delta && n == 0) {
                    throw SeqError("track " + Track() + " has no end: it runs to the entry's end");
                }
                throw SeqError(std::string(delta ? "the delta time" : "the note's duration") +
                               " at " + At(at) + " in track " + Track() +
                               " runs past the entry's end");
            }
            value = value << 7 | (*b & 0x7Fu);
            if (*b < 0x80) return value;
        }
        throw SeqError("the variable-length number at " + At(at) + " in track " + Track() +
                       " is longer than four bytes");
    }

    // Fills e from the meta event after FF; false for the end of the track.
    bool Meta(SeqEvent& e) {
        const uint8_t type = Byte();
        switch (type) {
            case 0x2F:
                return false;
            case 0x51:
                e.kind = SeqEvent::Kind::Tempo;
                for (int k = 0; k < 3; ++k) e.Value = e.Value << 8 | Byte();
                return true;
            case 0x2E:
                e.kind = SeqEvent::Kind::LoopStart;
                e.Data1 = Byte();
                e.Data2 = Byte();
                return true;
            case 0x2D:
                e.kind = SeqEvent::Kind::LoopEnd;
                e.Data1 = Byte();
                e.Data2 = Byte();
                for (int k = 0; k < 4; ++k) e.Value = e.Value << 8 | Byte();
                return true;
            default:
                throw SeqError("the meta event $FF" + Hex(type, 2) + " at " + At(eventAt_) +
                               " in track " + Track() + " is not known");
        }
    }

    TrackStream stream_;
    int32_t index_;
    uint32_t& events_;  // of every track so far
    uint32_t eventAt_ = 0;
};

}  // namespace

CompressedSeq DecodeCompressedSeq(std::span<const uint8_t> entry) {
    const auto length = static_cast<uint32_t>(entry.size());
    if (std::optional<std::string> fault = CompressedHeaderFault(entry, length)) {
        throw SeqError("the entry is no compressed sequence: " + *fault);
    }
    CompressedSeq seq;
    seq.Division = ReadU32BE(entry, 4 * kSeqTracks);
    uint64_t budget = kMaxSeqExpansion * entry.size();
    uint32_t events = 0;
    for (int32_t t = 0; t < kSeqTracks; ++t) {
        const uint32_t offset = ReadU32BE(entry, 4 * static_cast<std::size_t>(t));
        if (offset == 0) continue;
        seq.Tracks.push_back(TrackDecoder(entry, t, offset, budget, events).Decode());
    }
    return seq;
}

}  // namespace bh
