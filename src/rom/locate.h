// Finds where a bank's table data lies in a ROM image. ROM layouts make each file its own
// 16-byte-aligned segment, and the table often does not follow its control data: it may stand
// right before it, or anywhere else. The table carries no header, so its place is read off
// the sample data itself:
//
// - Loop proof: a looped ADPCM sound's loop record holds the decoder's state at the loop start,
//   the 16 decoded samples of the frame that holds it. Where the frames decode to exactly those
//   samples, the table lies there beyond doubt.
// - Plausibility: every 9-byte ADPCM frame's header byte names a predictor that its codebook
//   holds and a scale of at most 12, as the usual encoder writes them. Random bytes fail this
//   quickly; zeros and shifts by whole 144-byte steps within one stream do not, so a candidate
//   must also carry sound (non-zero headers) and the one with the most of it is taken. A table
//   of so few frames that chance alone would pass them somewhere among the places tried is
//   not located this way.
//
// Ranking: a proof beats plausibility; the 16-aligned places right behind and right before the
// control data, and where the fixed amounts of the default measure put the table, come first,
// then the whole image; the nearest to the control data wins among
// equals. When nothing holds up (raw sounds only, say), the table is assumed to follow the
// control data: in the next segment when the control data begins one, else right behind it.
#pragma once

#include <cstdint>

#include "bank/model.h"

namespace bh {

enum class TableEvidence {
    Assumed,    // nothing held up: taken to follow the control data
    Plausible,  // every frame header fits, and enough of them carry sound
    Proven,     // every usable loop state decodes from its frames there
};

struct TableLocation {
    int64_t offset = 0;
    TableEvidence evidence = TableEvidence::Assumed;
};

// image: the whole big-endian image. model: the bank's control data read from ctlOffset on;
// ctlLength: its exact control length. alsoAdjacent: one more place tried among the adjacent
// ones (where the default rip takes the table), or -1. The table must lie wholly inside the
// image and apart from the control data.
TableLocation LocateTable(ByteView image, const BankModel& model, int64_t ctlOffset,
                          int64_t ctlLength, int64_t alsoAdjacent = -1);

}  // namespace bh
