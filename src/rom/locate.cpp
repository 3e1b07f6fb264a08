#include "rom/locate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>

namespace bh {

namespace {

constexpr int64_t kSegment = 16;
constexpr int32_t kFrame = 9;
// The usual encoder writes no scale the player would not shift by.
constexpr int32_t kMaxScale = kMaxAdpcmScale;
// Segments may be padded a little more than to the next 16 bytes.
constexpr int32_t kAdjacentSteps = 4;
// Frames tried at every place of the whole image before the full check.
constexpr int32_t kProbes = 24;
// How much more likely than not a place must be to pass by chance alone before plausibility
// counts: 2^-10 over all the places tried.
constexpr double kMarginBits = 10;
// Frames at each end of a stream checked first: a shift by whole frames within a stream fails
// only where it runs past the stream's ends.
constexpr int64_t kEdgeFrames = 64;

constexpr const char* kFollows = "; it is taken to follow the control data";

int64_t RoundUp16(int64_t n) {
    return (n + kSegment - 1) / kSegment * kSegment;
}

bool Decodable(uint8_t header, int32_t predictors) {
    return (header & 0x0F) < predictors;
}

bool Plausible(uint8_t header, int32_t predictors) {
    return (header & 0x0F) < predictors && (header >> 4) <= kMaxScale;
}

}  // namespace

TableLocator::TableLocator(const BankModel& model, int64_t ctlOffset, int64_t ctlLength,
                           int64_t alsoAdjacent, int64_t imageSize)
    : size_(imageSize),
      ctlStart_(ctlOffset),
      ctlEnd_(ctlOffset + ctlLength),
      tblEnd_(model.tblEnd),
      // Control data in a segment of its own is followed by the next segment; otherwise the
      // table is taken to follow it byte for byte.
      follows_(ctlOffset % kSegment == 0 ? RoundUp16(ctlOffset + ctlLength)
                                         : ctlOffset + ctlLength) {
    std::set<std::tuple<int64_t, int64_t, int32_t>> seen;
    for (const WaveNode& w : model.waves) {
        if (w.rec.Typ != kTypAdpcm || !w.book || !IsValid(*w.book)) continue;
        if (w.rec.Base < 0 || w.rec.Len < kFrame) continue;
        const Stream s{w.rec.Base, w.rec.Len / kFrame, w.book->predictors};
        if (seen.insert({s.base, s.frames, s.predictors}).second) streams_.push_back(s);
        if (w.loop && w.loopState && w.loop->start / 16 < static_cast<uint64_t>(s.frames)) {
            const bool silent = std::all_of(w.loopState->begin(), w.loopState->end(),
                                            [](int16_t v) { return v == 0; });
            // A silent state is met by any run of zero bytes: it proves nothing.
            if (!silent) {
                proofs_.push_back(
                    {s.base, static_cast<int64_t>(w.loop->start / 16), *w.book, *w.loopState});
            }
        }
    }
    for (const Stream& s : streams_) {
        totalFrames_ += s.frames;
        // A random header passes with the odds of its predictor and scale nibbles.
        const double odds = 256.0 / (s.predictors * (kMaxScale + 1));
        evidenceBits_ += static_cast<double>(s.frames) * std::log2(odds);
    }
    // Probes spread evenly over all frames, so that a place must fit the whole table.
    const int64_t probes = std::min<int64_t>(kProbes, totalFrames_);
    for (int64_t n = 0; n < probes; ++n) {
        int64_t g = n * totalFrames_ / probes;
        for (const Stream& s : streams_) {
            if (g < s.frames) {
                probes_.push_back({s.base + kFrame * g, s.predictors});
                break;
            }
            g -= s.frames;
        }
    }

    // Right behind the control data (as it is, and at the next multiples of 16), then right
    // before it: the table file (padded to 8) ending where the control data begins, and the
    // table's segment ending at the control data's; and the caller's own guess.
    std::vector<int64_t> places{ctlEnd_, ctlStart_ - (tblEnd_ + 7) / 8 * 8};
    const int64_t after = RoundUp16(ctlEnd_);
    const int64_t before = (ctlStart_ - tblEnd_) / kSegment * kSegment;
    for (int32_t k = 0; k < kAdjacentSteps; ++k) places.push_back(after + kSegment * k);
    for (int32_t k = 0; k < kAdjacentSteps; ++k) places.push_back(before - kSegment * k);
    if (alsoAdjacent >= 0) places.push_back(alsoAdjacent);
    nearFrom_ = nearTo_ = ctlStart_;
    for (int64_t t : places) {
        if (Fits(t) && std::find(adjacent_.begin(), adjacent_.end(), t) == adjacent_.end()) {
            if (adjacent_.empty()) nearFrom_ = nearTo_ = t;
            adjacent_.push_back(t);
            nearFrom_ = std::min(nearFrom_, t);
            nearTo_ = std::max(nearTo_, t + tblEnd_);
        }
    }
}

bool TableLocator::Fits(int64_t t) const {
    if (t < 0 || t + tblEnd_ > size_) return false;
    return t >= ctlEnd_ || t + tblEnd_ <= ctlStart_;
}

int64_t TableLocator::Gap(int64_t t) const {
    return t >= ctlEnd_ ? t - ctlEnd_ : ctlStart_ - (t + tblEnd_);
}

// Nearer to the control data; a table behind it wins a tie, as that is the usual layout.
bool TableLocator::Closer(int64_t t, int64_t than) const {
    if (than < 0) return true;
    if (Gap(t) != Gap(than)) return Gap(t) < Gap(than);
    return t > than;
}

// Plausibility proves nothing where a few frames would pass by chance among the places tried:
// a table of a handful of frames is assumed rather than guessed.
bool TableLocator::Significant(double places) const {
    return evidenceBits_ >= std::log2(std::max(places, 1.0)) + kMarginBits;
}

// The second half of the loop's frame, from the state's first half: no decoding from the
// stream's start, so every place of the image can be tried.
bool TableLocator::QuickProofs(const uint8_t* table) const {
    for (const Proof& p : proofs_) {
        const uint8_t* frame = table + p.base + kFrame * p.frame;
        if (!Decodable(frame[0], p.book.predictors)) return false;
        std::array<int32_t, 8> prev{};
        for (int32_t i = 0; i < 8; ++i) prev[i] = p.state[i];
        DecodeAdpcmHalf(frame, 1, p.book, prev);
        for (int32_t i = 0; i < 8; ++i) {
            if (prev[i] != p.state[8 + i]) return false;
        }
    }
    return true;
}

// Every proof decoded from its stream's start, and every frame of the table decodable.
bool TableLocator::Proven(const uint8_t* table) const {
    for (const Proof& p : proofs_) {
        std::array<int32_t, 8> prev{};
        for (int64_t f = 0; f <= p.frame; ++f) {
            const uint8_t* frame = table + p.base + kFrame * f;
            if (!Decodable(frame[0], p.book.predictors)) return false;
            DecodeAdpcmHalf(frame, 0, p.book, prev);
            if (f == p.frame) {
                for (int32_t i = 0; i < 8; ++i) {
                    if (prev[i] != p.state[i]) return false;
                }
            }
            DecodeAdpcmHalf(frame, 1, p.book, prev);
        }
        for (int32_t i = 0; i < 8; ++i) {
            if (prev[i] != p.state[8 + i]) return false;
        }
    }
    for (const Stream& s : streams_) {
        for (int64_t f = 0; f < s.frames; ++f) {
            if (!Decodable(table[s.base + kFrame * f], s.predictors)) return false;
        }
    }
    return true;
}

bool TableLocator::QuickPlausible(const uint8_t* table) const {
    int64_t sound = 0;
    for (const Probe& p : probes_) {
        const uint8_t header = table[p.at];
        if (!Plausible(header, p.predictors)) return false;
        sound += header != 0;
    }
    return sound * 4 >= static_cast<int64_t>(probes_.size());
}

// The number of frames whose header is not zero, or -1 when a header does not fit.
int64_t TableLocator::Sound(const uint8_t* table) const {
    int64_t sound = 0;
    auto check = [&](const Stream& s, int64_t from, int64_t to) {
        for (int64_t f = from; f < to; ++f) {
            const uint8_t header = table[s.base + kFrame * f];
            if (!Plausible(header, s.predictors)) return false;
            sound += header != 0;
        }
        return true;
    };
    for (const Stream& s : streams_) {
        const int64_t edge = std::min(kEdgeFrames, s.frames);
        if (!check(s, 0, edge) || !check(s, std::max(edge, s.frames - kEdgeFrames), s.frames)) {
            return -1;
        }
    }
    for (const Stream& s : streams_) {
        const int64_t edge = std::min(kEdgeFrames, s.frames);
        if (!check(s, edge, std::max(edge, s.frames - kEdgeFrames))) return -1;
    }
    return sound;
}

void TableLocator::TryAdjacent(std::span<const uint8_t> bytes, int64_t from) {
    if (streams_.empty()) return;
    auto table = [&](int64_t t) -> const uint8_t* {
        if (t < from || t + tblEnd_ > from + static_cast<int64_t>(bytes.size())) return nullptr;
        return bytes.data() + (t - from);
    };
    if (!proofs_.empty()) {
        for (int64_t t : adjacent_) {
            const uint8_t* at = table(t);
            if (at != nullptr && QuickProofs(at) && Proven(at) && Closer(t, proven_)) proven_ = t;
        }
        if (proven_ >= 0) {
            provenSide_ = proven_ >= ctlEnd_ ? 1 : -1;
            return;
        }
        needProofs_ = true;
    }
    int64_t afterSound = 0;
    int64_t beforeSound = 0;
    if (Significant(static_cast<double>(adjacent_.size()))) {
        for (int64_t t : adjacent_) {
            const uint8_t* at = table(t);
            const int64_t sound = at == nullptr ? -1 : Sound(at);
            if (sound <= 0) continue;
            int64_t& best = t >= ctlEnd_ ? nearBest_ : nearTied_;
            int64_t& bestSound = t >= ctlEnd_ ? afterSound : beforeSound;
            if (sound > bestSound || (sound == bestSound && Closer(t, best))) {
                best = t;
                bestSound = sound;
            }
        }
    }
    // nearBest_ holds the best place behind the control data and nearTied_ the best before
    // it; from here on nearBest_ is the better of the two, and nearTied_ one as good.
    if (nearBest_ < 0 || beforeSound > afterSound) {
        std::swap(nearBest_, nearTied_);
        std::swap(afterSound, beforeSound);
    }
    if (beforeSound != afterSound) nearTied_ = -1;
    nearSound_ = afterSound;
    needPlausible_ = nearBest_ < 0 && Significant(static_cast<double>(size_) / kSegment);
}

void TableLocator::TryPlaces(std::span<const uint8_t> bytes, int64_t from, int64_t first,
                             int64_t last) {
    if (!NeedsImage()) return;
    const int64_t end = from + static_cast<int64_t>(bytes.size());
    // Every place of the image is tried: each first meets one header byte of a proof's frame
    // and one of the probes, which turn nearly all places away, before anything else is read.
    const int64_t proofAt = proofs_.empty() ? 0 : proofs_[0].base + kFrame * proofs_[0].frame;
    const int32_t proofBook = proofs_.empty() ? 0 : proofs_[0].book.predictors;
    const int64_t probeAt = probes_.empty() ? 0 : probes_[0].at;
    const int32_t probeBook = probes_.empty() ? 0 : probes_[0].predictors;
    const bool proofs = needProofs_ && !proofs_.empty();
    const bool plausible = needPlausible_ && !probes_.empty();
    const int64_t lastPlace = std::min(last, end - tblEnd_ + 1);
    for (int64_t t = RoundUp16(std::max(first, from)); t < lastPlace; t += kSegment) {
        const uint8_t* at = bytes.data() + (t - from);
        const bool proof = proofs && Decodable(at[proofAt], proofBook);
        const bool fit = plausible && Plausible(at[probeAt], probeBook);
        if (!proof && !fit) continue;
        if (!Fits(t)) continue;
        if (proof) {
            // A proven place has every frame decodable, the probes' first.
            bool decodable = true;
            for (const Probe& p : probes_) {
                if (!Decodable(at[p.at], p.predictors)) {
                    decodable = false;
                    break;
                }
            }
            if (decodable && QuickProofs(at) && Proven(at) && Closer(t, proven_)) proven_ = t;
        }
        if (fit && QuickPlausible(at)) {
            const int64_t sound = Sound(at);
            if (sound < 0 || sound * 4 < totalFrames_) continue;
            if (sound > farSound_ || (sound == farSound_ && Closer(t, farBest_))) {
                farBest_ = t;
                farSound_ = sound;
            }
        }
    }
}

void TableLocator::SkipImage(const std::string& why) {
    needProofs_ = needPlausible_ = false;
    skipped_ = why;
}

bool TableLocator::NeedsSides() const {
    return proven_ < 0 && nearBest_ >= 0 && nearTied_ >= 0;
}

TableLocation TableLocator::Result(SideVote sides, std::string* reason, int32_t* side) const {
    std::string why;
    int32_t where = 0;
    const TableLocation answer = Answer(sides, why, where);
    if (reason != nullptr) *reason = why;
    if (side != nullptr) *side = where;
    return answer;
}

TableLocation TableLocator::Answer(SideVote sides, std::string& why, int32_t& side) const {
    if (streams_.empty()) {
        why = std::string("the bank's sounds hold no ADPCM frames to tell its table by") + kFollows;
        return {follows_, TableEvidence::Assumed};
    }
    if (proven_ >= 0) {
        side = provenSide_;
        return {proven_, TableEvidence::Proven};
    }
    if (nearBest_ >= 0) {
        int64_t t = nearBest_;
        if (nearTied_ >= 0) {
            const bool behind = nearBest_ >= ctlEnd_;
            const SideVote mine = behind ? sides : -sides;
            if (mine < 0 || (mine == 0 && Closer(nearTied_, nearBest_))) t = nearTied_;
        }
        return {t, TableEvidence::Plausible};
    }
    if (farBest_ >= 0) {
        why =
            "no loop proves the table's place and it does not lie next to the control data: it "
            "was chosen because its frame headers fit";
        return {farBest_, TableEvidence::Distant};
    }
    why = skipped_;
    if (why.empty()) {
        why = proofs_.empty() && !Significant(static_cast<double>(size_) / kSegment)
                  ? "the bank's sounds have too few frames to tell their table from bytes that "
                    "fit by chance"
                  : "no place in the image fits the bank's frames";
    }
    why += kFollows;
    return {follows_, TableEvidence::Assumed};
}

TableLocation LocateTable(ByteView image, const BankModel& model, int64_t ctlOffset,
                          int64_t ctlLength, int64_t alsoAdjacent, SideVote sides) {
    const auto size = static_cast<int64_t>(image.size());
    TableLocator locator(model, ctlOffset, ctlLength, alsoAdjacent, size);
    locator.TryAdjacent(image, 0);
    locator.TryPlaces(image, 0, 0, size);
    return locator.Result(sides);
}

}  // namespace bh
