#include "rom/locate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <tuple>
#include <vector>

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

struct Stream {
    int64_t base = 0;
    int64_t frames = 0;
    int32_t predictors = 0;
};

struct Proof {
    int64_t base = 0;
    int64_t frame = 0;  // the frame holding the loop start
    const Codebook* book = nullptr;
    LoopState state{};
};

struct Probe {
    int64_t at = 0;  // from the table's start
    int32_t predictors = 0;
};

int64_t RoundUp16(int64_t n) {
    return (n + kSegment - 1) / kSegment * kSegment;
}

bool Decodable(uint8_t header, int32_t predictors) {
    return (header & 0x0F) < predictors;
}

bool Plausible(uint8_t header, int32_t predictors) {
    return (header & 0x0F) < predictors && (header >> 4) <= kMaxScale;
}

class Locator {
  public:
    Locator(ByteView image, const BankModel& model, int64_t ctlOffset, int64_t ctlLength,
            int64_t alsoAdjacent)
        : image_(image),
          alsoAdjacent_(alsoAdjacent),
          size_(static_cast<int64_t>(image.size())),
          ctlStart_(ctlOffset),
          ctlEnd_(ctlOffset + ctlLength),
          tblEnd_(model.tblEnd) {
        std::set<std::tuple<int64_t, int64_t, int32_t>> seen;
        for (const WaveNode& w : model.waves) {
            if (w.rec.Typ != kTypAdpcm || !w.hasBook || !IsValid(w.book)) continue;
            if (w.rec.Base < 0 || w.rec.Len < kFrame) continue;
            const Stream s{w.rec.Base, w.rec.Len / kFrame, w.book.predictors};
            if (seen.insert({s.base, s.frames, s.predictors}).second) streams_.push_back(s);
            if (w.hasLoopState && w.loop.start / 16 < static_cast<uint64_t>(s.frames)) {
                const bool silent = std::all_of(w.loopState.begin(), w.loopState.end(),
                                                [](int16_t v) { return v == 0; });
                // A silent state is met by any run of zero bytes: it proves nothing.
                if (!silent) {
                    proofs_.push_back(
                        {s.base, static_cast<int64_t>(w.loop.start / 16), &w.book, w.loopState});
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
    }

    TableLocation Run() {
        // Control data in a segment of its own is followed by the next segment; otherwise the
        // table is taken to follow it byte for byte.
        const int64_t follows = ctlStart_ % kSegment == 0 ? RoundUp16(ctlEnd_) : ctlEnd_;
        const TableLocation assumed{follows, TableEvidence::Assumed};
        if (streams_.empty()) return assumed;
        const std::vector<int64_t> adjacent = Adjacent();

        if (!proofs_.empty()) {
            int64_t best = -1;
            for (int64_t t : adjacent) {
                if (QuickProofs(t) && Proven(t)) Nearer(best, t);
            }
            if (best < 0) {
                for (int64_t t = 0; t + tblEnd_ <= size_; t += kSegment) {
                    if (Fits(t) && QuickProofs(t) && Proven(t)) Nearer(best, t);
                }
            }
            if (best >= 0) return {best, TableEvidence::Proven};
        }

        int64_t best = -1;
        int64_t bestScore = -1;
        auto consider = [&](int64_t t) {
            const int64_t score = Score(t);
            if (score < 0) return;
            if (score > bestScore || (score == bestScore && Closer(t, best))) {
                best = t;
                bestScore = score;
            }
        };
        // Plausibility proves nothing where a few frames would pass by chance among the places
        // tried: a table of a handful of frames is assumed rather than guessed.
        auto significant = [&](double places) {
            return evidenceBits_ >= std::log2(std::max(places, 1.0)) + kMarginBits;
        };
        if (significant(static_cast<double>(adjacent.size()))) {
            for (int64_t t : adjacent) consider(t);
        }
        if (best < 0 && significant(static_cast<double>(size_) / kSegment)) {
            for (int64_t t = 0; t + tblEnd_ <= size_; t += kSegment) {
                if (Fits(t) && QuickPlausible(t)) consider(t);
            }
        }
        if (best >= 0) return {best, TableEvidence::Plausible};
        return assumed;
    }

  private:
    // Right behind the control data (as it is, and at the next multiples of 16), then right
    // before it: the table file (padded to 8) ending where the control data begins, and the
    // table's segment ending at the control data's; and the caller's own guess.
    std::vector<int64_t> Adjacent() const {
        std::vector<int64_t> places{ctlEnd_, ctlStart_ - (tblEnd_ + 7) / 8 * 8};
        const int64_t after = RoundUp16(ctlEnd_);
        const int64_t before = (ctlStart_ - tblEnd_) / kSegment * kSegment;
        for (int32_t k = 0; k < kAdjacentSteps; ++k) places.push_back(after + kSegment * k);
        for (int32_t k = 0; k < kAdjacentSteps; ++k) places.push_back(before - kSegment * k);
        if (alsoAdjacent_ >= 0) places.push_back(alsoAdjacent_);
        std::vector<int64_t> fitting;
        for (int64_t t : places) {
            if (Fits(t) && std::find(fitting.begin(), fitting.end(), t) == fitting.end()) {
                fitting.push_back(t);
            }
        }
        return fitting;
    }

    bool Fits(int64_t t) const {
        if (t < 0 || t + tblEnd_ > size_) return false;
        return t >= ctlEnd_ || t + tblEnd_ <= ctlStart_;
    }

    int64_t Gap(int64_t t) const { return t >= ctlEnd_ ? t - ctlEnd_ : ctlStart_ - (t + tblEnd_); }

    // Nearer to the control data; a table behind it wins a tie, as that is the usual layout.
    bool Closer(int64_t t, int64_t than) const {
        if (than < 0) return true;
        if (Gap(t) != Gap(than)) return Gap(t) < Gap(than);
        return t > than;
    }

    void Nearer(int64_t& best, int64_t t) const {
        if (Closer(t, best)) best = t;
    }

    const uint8_t* At(int64_t offset) const {
        return image_.data() + static_cast<std::size_t>(offset);
    }

    // The second half of the loop's frame, from the state's first half: no decoding from the
    // stream's start, so every place of the image can be tried.
    bool QuickProofs(int64_t t) const {
        for (const Proof& p : proofs_) {
            const uint8_t* frame = At(t + p.base + kFrame * p.frame);
            if (!Decodable(frame[0], p.book->predictors)) return false;
            std::array<int32_t, 8> prev{};
            for (int32_t i = 0; i < 8; ++i) prev[i] = p.state[i];
            DecodeAdpcmHalf(frame, 1, *p.book, prev);
            for (int32_t i = 0; i < 8; ++i) {
                if (prev[i] != p.state[8 + i]) return false;
            }
        }
        return true;
    }

    // Every proof decoded from its stream's start, and every frame of the table decodable.
    bool Proven(int64_t t) const {
        for (const Proof& p : proofs_) {
            std::array<int32_t, 8> prev{};
            for (int64_t f = 0; f <= p.frame; ++f) {
                const uint8_t* frame = At(t + p.base + kFrame * f);
                if (!Decodable(frame[0], p.book->predictors)) return false;
                DecodeAdpcmHalf(frame, 0, *p.book, prev);
                if (f == p.frame) {
                    for (int32_t i = 0; i < 8; ++i) {
                        if (prev[i] != p.state[i]) return false;
                    }
                }
                DecodeAdpcmHalf(frame, 1, *p.book, prev);
            }
            for (int32_t i = 0; i < 8; ++i) {
                if (prev[i] != p.state[8 + i]) return false;
            }
        }
        for (const Stream& s : streams_) {
            for (int64_t f = 0; f < s.frames; ++f) {
                if (!Decodable(*At(t + s.base + kFrame * f), s.predictors)) return false;
            }
        }
        return true;
    }

    bool QuickPlausible(int64_t t) const {
        int64_t sound = 0;
        for (const Probe& p : probes_) {
            const uint8_t header = *At(t + p.at);
            if (!Plausible(header, p.predictors)) return false;
            sound += header != 0;
        }
        return sound * 4 >= static_cast<int64_t>(probes_.size());
    }

    // The number of frames whose header is not zero, or -1 when a header does not fit or too
    // few carry sound.
    int64_t Score(int64_t t) const {
        int64_t sound = 0;
        auto check = [&](const Stream& s, int64_t from, int64_t to) {
            for (int64_t f = from; f < to; ++f) {
                const uint8_t header = *At(t + s.base + kFrame * f);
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
        return sound * 4 >= totalFrames_ ? sound : -1;
    }

    ByteView image_;
    int64_t alsoAdjacent_;
    int64_t size_;
    int64_t ctlStart_;
    int64_t ctlEnd_;
    int64_t tblEnd_;
    std::vector<Stream> streams_;
    std::vector<Proof> proofs_;
    std::vector<Probe> probes_;
    int64_t totalFrames_ = 0;
    double evidenceBits_ = 0;
};

}  // namespace

TableLocation LocateTable(ByteView image, const BankModel& model, int64_t ctlOffset,
                          int64_t ctlLength, int64_t alsoAdjacent) {
    return Locator(image, model, ctlOffset, ctlLength, alsoAdjacent).Run();
}

}  // namespace bh
