#include "seq/smf.h"

#include <map>
#include <string>
#include <vector>

#include "seq/seq_bank.h"

namespace bh {

namespace {

class Reader {
  public:
    Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool AtEnd() const { return at_ >= bytes_.size(); }
    uint8_t Byte() {
        if (AtEnd()) throw SeqError("the MIDI file's track runs past its end");
        return bytes_[at_++];
    }
    uint32_t Number() {
        uint32_t v = 0;
        for (int n = 0; n < 4; ++n) {
            const uint8_t b = Byte();
            v = v << 7 | (b & 0x7Fu);
            if (b < 0x80) return v;
        }
        throw SeqError("a variable-length number of the MIDI file is longer than four bytes");
    }
    void Skip(uint32_t n) {
        if (n > bytes_.size() - at_)
            throw SeqError("an event of the MIDI file runs past its track");
        at_ += n;
    }

  private:
    std::span<const uint8_t> bytes_;
    std::size_t at_ = 0;
};

SeqTrack DecodeTrack(std::span<const uint8_t> bytes, int32_t index, uint32_t& events) {
    SeqTrack track;
    track.Index = index;
    Reader r(bytes);
    uint64_t tick = 0;
    uint8_t running = 0;
    // The notes still sounding, by channel and key, latest last.
    std::map<uint16_t, std::vector<std::size_t>> sounding;
    while (!r.AtEnd()) {
        tick += r.Number();
        uint8_t status = r.Byte();
        uint8_t first = 0;
        bool haveFirst = false;
        if (status < 0x80) {
            if (running == 0)
                throw SeqError("a data byte of the MIDI file has no status to run on");
            first = status;
            haveFirst = true;
            status = running;
        }
        if (status == 0xFF) {
            running = 0;
            const uint8_t type = r.Byte();
            const uint32_t len = r.Number();
            if (type == 0x2F) break;
            if (type == 0x51 && len == 3) {
                SeqEvent e;
                e.Tick = tick;
                e.kind = SeqEvent::Kind::Tempo;
                for (int k = 0; k < 3; ++k) e.Value = e.Value << 8 | r.Byte();
                track.Events.push_back(e);
            } else {
                r.Skip(len);
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            running = 0;
            r.Skip(r.Number());
            continue;
        }
        if (status > 0xF0)
            throw SeqError("the MIDI file holds a system message the player does not know");
        running = status;
        SeqEvent e;
        e.Tick = tick;
        e.Status = status;
        e.Data1 = haveFirst ? first : r.Byte();
        if (!e.OneDataByte()) e.Data2 = r.Byte();
        if (e.Data1 > 0x7F || e.Data2 > 0x7F)
            throw SeqError("a data byte of the MIDI file is above $7F");
        const auto key = static_cast<uint16_t>((status & 0x0F) << 8 | e.Data1);
        const uint8_t type = status & 0xF0;
        if (type == 0x80 || (type == 0x90 && e.Data2 == 0)) {
            auto it = sounding.find(key);
            if (it != sounding.end() && !it->second.empty()) {
                SeqEvent& on = track.Events[it->second.back()];
                on.Value = static_cast<uint32_t>(std::min<uint64_t>(tick - on.Tick, UINT32_MAX));
                it->second.pop_back();
            }
            continue;
        }
        if (type == 0x90) {
            e.kind = SeqEvent::Kind::Note;
            sounding[key].push_back(track.Events.size());
        }
        if (++events > kMaxSeqEvents) {
            throw SeqError("the song holds more than " + std::to_string(kMaxSeqEvents) + " events");
        }
        track.Events.push_back(e);
    }
    track.EndTick = tick;
    for (auto& [key, notes] : sounding) {
        for (std::size_t k : notes) {
            SeqEvent& on = track.Events[k];
            on.Value = static_cast<uint32_t>(std::min<uint64_t>(tick - on.Tick, UINT32_MAX));
        }
    }
    return track;
}

}  // namespace

CompressedSeq DecodeMidiFile(std::span<const uint8_t> file) {
    if (file.size() < 14 || ReadU32BE(file, 0) != 0x4D546864) {
        throw SeqError("the MIDI file has no header");
    }
    const uint32_t headLen = ReadU32BE(file, 4);
    if (headLen < 6 || headLen > file.size() - 8)
        throw SeqError("the MIDI file's header runs past its end");
    const uint32_t format = file[8] << 8 | file[9];
    const uint32_t division = file[12] << 8 | file[13];
    if (format > 1)
        throw SeqError("a MIDI file of format " + std::to_string(format) + " is not played");
    if (division == 0 || (division & 0x8000) != 0) {
        throw SeqError("the MIDI file's division is not in ticks per quarter note");
    }
    CompressedSeq seq;
    seq.Division = division;
    std::size_t at = 8 + headLen;
    uint32_t events = 0;
    int32_t index = 0;
    while (file.size() - at >= 8) {
        const uint32_t id = ReadU32BE(file, at);
        const uint32_t len = ReadU32BE(file, at + 4);
        at += 8;
        if (len > file.size() - at) throw SeqError("a chunk of the MIDI file runs past its end");
        if (id == 0x4D54726B)
            seq.Tracks.push_back(DecodeTrack(file.subspan(at, len), index++, events));
        at += len;
    }
    return seq;
}

}  // namespace bh
