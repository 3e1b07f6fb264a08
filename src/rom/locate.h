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
//   quickly; zeros and shifts by whole 144-byte steps within one stream do not, so a place
//   must also carry sound (non-zero headers). A table of so few frames that chance alone would
//   pass them somewhere among the places tried is not located this way.
//
// Ranking: a proof beats plausibility, and the places right behind and right before the control
// data (the 16-aligned ones within a few segments of padding, and where the fixed amounts of the
// default measure put the table) come before the rest of the image. Among adjacent places
// without a proof, one where every header fits and some carry sound beats any place farther
// away; between two such, the one with more frames that carry sound, then the side where the
// image's other proven banks keep their tables, then the nearer. A place elsewhere in the image
// chosen by plausibility alone is only a guess, and says so. When nothing holds up (raw sounds
// only, say), the table is assumed to follow the control data: in the next segment when the
// control data begins one, else right behind it.
//
// The search runs the locator in two steps, so that it reads the image once more at most, and
// only for the banks that need it: the adjacent places first, over the stretch around the
// control data, then (for every bank still without an answer, together) the rest of the image
// a window at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/model.h"

namespace bh {

enum class TableEvidence {
    Assumed,    // nothing held up: taken to follow the control data
    Distant,    // every header fits at a place away from the control data: a guess
    Plausible,  // every header fits right next to the control data, and some carry sound
    Proven,     // every usable loop state decodes from its frames there
};

struct TableLocation {
    int64_t offset = 0;
    TableEvidence evidence = TableEvidence::Assumed;
};

// Which side of their control data the proven banks of an image keep their tables: more behind
// it is positive, more before it negative.
using SideVote = int64_t;

class TableLocator {
  public:
    // model: the bank's control data read from ctlOffset on; ctlLength: its exact control
    // length; alsoAdjacent: one more place tried among the adjacent ones (where the default rip
    // takes the table), or -1; imageSize: the big-endian image's size. The table must lie
    // wholly inside the image and apart from the control data.
    TableLocator(const BankModel& model, int64_t ctlOffset, int64_t ctlLength, int64_t alsoAdjacent,
                 int64_t imageSize);

    // The stretch of the image the adjacent places need, [NearFrom, NearTo).
    int64_t NearFrom() const { return nearFrom_; }
    int64_t NearTo() const { return nearTo_; }
    // Tries the adjacent places; bytes: the image from image offset from on, covering the
    // stretch above (as far as the image reaches).
    void TryAdjacent(std::span<const uint8_t> bytes, int64_t from);

    // Whether the rest of the image must still be looked through, and how many bytes from each
    // place on that takes (the table's length).
    bool NeedsImage() const { return needProofs_ || needPlausible_; }
    int64_t Reach() const { return tblEnd_; }
    // Tries every 16-aligned place t in [first, last) whose table lies inside bytes (the image
    // from image offset from on); called window by window, in order, with no place twice.
    void TryPlaces(std::span<const uint8_t> bytes, int64_t from, int64_t first, int64_t last);
    // Gives up the look through the image (a table too long for the windows).
    void SkipImage(const std::string& why);

    // Whether the answer waits for the other banks' sides.
    bool NeedsSides() const;
    // The answer, once the steps above are done. reason: for Assumed and Distant, why the place
    // is not sure, as a sentence for the user. side: for a table proven right next to the
    // control data, 1 behind it and -1 before it; 0 otherwise.
    TableLocation Result(SideVote sides, std::string* reason = nullptr,
                         int32_t* side = nullptr) const;

  private:
    struct Stream {
        int64_t base = 0;
        int64_t frames = 0;
        int32_t predictors = 0;
    };
    struct Proof {
        int64_t base = 0;
        int64_t frame = 0;  // the frame holding the loop start
        Codebook book;
        LoopState state{};
    };
    struct Probe {
        int64_t at = 0;  // from the table's start
        int32_t predictors = 0;
    };

    TableLocation Answer(SideVote sides, std::string& why, int32_t& side) const;
    bool Fits(int64_t t) const;
    int64_t Gap(int64_t t) const;
    bool Closer(int64_t t, int64_t than) const;
    bool Significant(double places) const;
    bool QuickProofs(const uint8_t* table) const;
    bool Proven(const uint8_t* table) const;
    bool QuickPlausible(const uint8_t* table) const;
    int64_t Sound(const uint8_t* table) const;

    int64_t size_;
    int64_t ctlStart_;
    int64_t ctlEnd_;
    int64_t tblEnd_;
    int64_t follows_;
    int64_t nearFrom_ = 0;
    int64_t nearTo_ = 0;
    std::vector<int64_t> adjacent_;
    std::vector<Stream> streams_;
    std::vector<Proof> proofs_;
    std::vector<Probe> probes_;
    int64_t totalFrames_ = 0;
    double evidenceBits_ = 0;

    bool needProofs_ = false;
    bool needPlausible_ = false;
    std::string skipped_;
    int64_t proven_ = -1;
    int32_t provenSide_ = 0;
    int64_t nearBest_ = -1;  // the adjacent place with the most sound
    int64_t nearTied_ = -1;  // one on the other side with as much
    int64_t nearSound_ = 0;
    int64_t farBest_ = -1;
    int64_t farSound_ = -1;
};

// Both steps over an image at hand as a whole: image is the whole big-endian image.
TableLocation LocateTable(ByteView image, const BankModel& model, int64_t ctlOffset,
                          int64_t ctlLength, int64_t alsoAdjacent = -1, SideVote sides = 0);

}  // namespace bh
