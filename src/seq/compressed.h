// The console's compressed sequence: a 68-byte header of 16 u32 track offsets (from the
// entry's first byte, 0 for no track) and a u32 division, then the tracks. A track is a stream
// of variable-length delta times and events, in which a note-on carries its duration and
// meta events have no length byte, packed with back-references into the entry's own bytes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace bh {

struct SeqEvent {
    enum class Kind : uint8_t {
        Note,       // Status 9n, Data1 key, Data2 velocity, Value the duration in ticks
        Channel,    // any other channel message as it stands: Status and one or two data bytes
        Tempo,      // Value: microseconds per quarter note (24 bits)
        LoopStart,  // Data1, Data2: the two bytes the player ignores
        LoopEnd,    // Data1 count, Data2 current (0xFF: for ever), Value the distance back
    };
    uint64_t Tick = 0;
    Kind kind = Kind::Channel;
    uint8_t Status = 0;
    uint8_t Data1 = 0;
    uint8_t Data2 = 0;
    uint32_t Value = 0;

    // Cn and Dn carry one data byte, every other channel message two.
    bool OneDataByte() const { return (Status & 0xE0) == 0xC0; }
};

struct SeqTrack {
    int32_t Index = 0;             // 0 to 15, the header's slot
    uint64_t EndTick = 0;          // where its end of track stands
    std::vector<SeqEvent> Events;  // in stream order
};

struct CompressedSeq {
    uint32_t Division = 0;
    std::vector<SeqTrack> Tracks;  // the used slots, in slot order
};

// The most bytes the tracks of an entry may expand to, as a multiple of the entry's length.
// One back-reference of 4 bytes stands for at most 255, so no entry whose tracks keep to their
// own bytes comes near it; tracks that all point at the same back-references would.
constexpr uint64_t kMaxSeqExpansion = 64;
// And the most events of all its tracks together: at ten a second, a song of a day and more.
// It keeps the decoded song of a large crafted entry to some 25 MB.
constexpr uint32_t kMaxSeqEvents = 1u << 20;

// Decodes a compressed entry. Throws SeqError with the reason when it is damaged: a
// back-reference that reaches before the entry's first byte or past its end, a delta time or
// event past the entry's end, a track with no end, an event it does not know, more expansion or
// more events than the bounds above.
CompressedSeq DecodeCompressedSeq(std::span<const uint8_t> entry);

}  // namespace bh
