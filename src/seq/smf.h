// Standard MIDI File entries of a sequence bank read as the player reads a compressed song:
// each note-on paired with its note-off into one note with a duration.
#pragma once

#include <cstdint>
#include <span>

#include "seq/compressed.h"

namespace bh {

// Format 0 or 1 with a division in ticks per quarter note. A note-off (8n, or 9n with velocity
// 0) ends the latest note of its channel and key still sounding; a note with no end lasts to
// the end of its track. Tempo changes are kept; other meta events and system exclusive
// messages are passed over. Throws SeqError when the file is damaged: a chunk or an event past
// its end, a frame-based division, a data byte with no status, more events than
// kMaxSeqEvents.
CompressedSeq DecodeMidiFile(std::span<const uint8_t> file);

}  // namespace bh
