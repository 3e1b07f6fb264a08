#include "rom/exact.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "common/error.h"
#include "rom/byte_order.h"
#include "rom/image_reader.h"
#include "rom/scan.h"
#include "rom/search.h"

namespace bh {

FoundBank AsFoundBank(const ExactBank& bank) {
    FoundBank found;
    found.Offset = bank.offset;
    // Lengths past 2 GiB come only from offsets that wrap; the line shows their 32 bits.
    found.CtlLength = static_cast<int32_t>(bank.extent.ctlLength);
    found.TblLength = static_cast<int32_t>(bank.extent.tblLength);
    found.TableAt = bank.table.offset;
    found.TableAssumed = bank.table.evidence == TableEvidence::Assumed ||
                         bank.table.evidence == TableEvidence::Distant;
    found.TableReason = found.TableAssumed ? bank.tableReason : "";
    return found;
}

std::string BankLine(const FoundBank& bank) {
    std::string line = FoundBankLine(bank.Offset, bank.CtlLength, bank.TblLength);
    if (!bank.TableAt) return line;
    line += "  Table at : $" + Hex(static_cast<uint64_t>(*bank.TableAt), 8);
    if (bank.TableAssumed) line += " (assumed)";
    return line;
}

std::string ExactBankLine(const ExactBank& bank) {
    return BankLine(AsFoundBank(bank));
}

namespace {

constexpr int32_t kReadChunk = 1 << 22;
// The first look at a candidate's control data, doubled while a record it names might lie
// beyond: a real bank's control data fits the first.
constexpr int64_t kFirstControlView = 64 * 1024;
// A view read for a candidate is read this long at least, so that candidates close together
// share one read.
constexpr int64_t kControlRead = 256 * 1024;
// The scan's own stretch: small enough to stay in the processor's cache once converted.
constexpr int64_t kScanChunk = 64 * 1024;
// The scan lets go of the mapped image behind it in steps of this much.
constexpr int64_t kReleaseStep = int64_t{2} << 20;

// The checks the Search command puts a candidate to, so that both modes list the same banks:
// exactly one bank, whose offset lies inside the 64000 bytes the search loads (taken unsigned).
bool Accepted(ByteView rest) {
    return ReadBE16(rest, 2) == 1 &&
           static_cast<uint32_t>(ReadBE32(rest, 4)) < static_cast<uint32_t>(kCtlImageSize);
}

// Where the default rip takes the table: right behind the control length that the fixed amounts
// measure. Images laid out by that measure hold their table there, off any 16-byte segment.
int64_t DefaultTableAt(ByteView rest, int64_t offset) {
    int32_t ctlLength = 0;
    int32_t tblLength = 0;
    if (rest.size() >= static_cast<std::size_t>(kCtlImageSize)) {
        // Measured where it lies: candidates a few bytes apart must not cost a copy each.
        MeasureExtent(CtlView(rest.data(), kCtlImageSize), ctlLength, tblLength);
    } else {
        CtlBytes window{};
        std::copy_n(rest.begin(), rest.size(), window.begin());
        MeasureExtent(CtlView(window), ctlLength, tblLength);
    }
    return offset + ctlLength;
}

// The big-endian image as the search reads it: views of stretches, and the scan for "B1".
class Source {
  public:
    virtual ~Source() = default;
    virtual int64_t Size() const = 0;
    // The bytes [at, at + n), cut at the image's end; valid until the next View of that slot.
    virtual ByteView View(int slot, int64_t at, int64_t n) = 0;
    // Every position p (in order) where the image holds 0x42 at p and 0x31 at p + 1.
    virtual void Scan(const std::function<void(int64_t)>& candidate) = 0;
    // The stretch before offset is not needed again soon (the scan moves on from it).
    virtual void Behind(int64_t offset) { (void)offset; }
    // Nor the stretch [from, to) (a window of a later pass).
    virtual void Done(int64_t from, int64_t to) { (void)from, (void)to; }
};

// Every "B1" in bytes [0, n - 1), in pieces small enough for FindB1's counts.
void ScanBytes(const uint8_t* bytes, int64_t n, int64_t base,
               const std::function<void(int64_t)>& candidate) {
    constexpr int64_t kPiece = int64_t{1} << 30;
    for (int64_t at = 0; at + 1 < n; at += kPiece) {
        const auto m = static_cast<int32_t>(std::min(kPiece, n - 1 - at));
        for (int32_t i = FindB1(bytes + at, 0, m); i < m; i = FindB1(bytes + at, i + 1, m)) {
            candidate(base + at + i);
        }
    }
}

class MemorySource : public Source {
  public:
    explicit MemorySource(ByteView image) : image_(image) {}
    int64_t Size() const override { return static_cast<int64_t>(image_.size()); }
    ByteView View(int, int64_t at, int64_t n) override {
        at = std::clamp<int64_t>(at, 0, Size());
        return image_.subspan(static_cast<std::size_t>(at),
                              static_cast<std::size_t>(std::clamp<int64_t>(n, 0, Size() - at)));
    }
    void Scan(const std::function<void(int64_t)>& candidate) override {
        ScanBytes(image_.data(), Size(), 0, candidate);
    }

  private:
    ByteView image_;
};

#if BANKHAUL_SIMD_SSE2
// For a byte order whose big-endian byte k is stored at k ^ x: a stored 0x42 at q begins a pair
// whose 0x31 is stored at q + distance, the distance set by q's place in its group of four
// (classes: the positions of 64, counted from a multiple of four, that take it).
struct PairPlan {
    int count = 0;
    std::array<int64_t, 3> distance{};
    std::array<uint64_t, 3> classes{};
};

PairPlan PairPlanFor(int64_t x) {
    PairPlan plan;
    for (int64_t c = 0; c < 4; ++c) {
        const int64_t d = (((c ^ x) + 1) ^ x) - c;
        uint64_t bits = 0;
        for (int b = 0; b < 64; b += 4) bits |= uint64_t{1} << (b + c);
        int k = 0;
        while (k < plan.count && plan.distance[static_cast<std::size_t>(k)] != d) ++k;
        if (k == plan.count) {
            plan.distance[static_cast<std::size_t>(k)] = d;
            ++plan.count;
        }
        plan.classes[static_cast<std::size_t>(k)] |= bits;
    }
    return plan;
}

// Bit i set where bytes[i] is b, for i below 64.
uint64_t Mask64(const uint8_t* bytes, uint8_t b) {
    const __m128i v = _mm_set1_epi8(static_cast<char>(b));
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i m =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)), v);
        mask |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << (16 * k);
    }
    return mask;
}
#endif

// The image file, mapped where the system can: in modes 0 and 1 its stored bytes are the
// big-endian image, and every view points into the map; in modes 2 to 4 the scan converts
// one small stretch at a time, and views are converted as they are read. Without a map,
// everything is read (and converted) in stretches.
class FileSource : public Source {
  public:
    FileSource(const std::string& path, int32_t mode, bool map)
        : reader_(path, mode), mode_(mode), size_(reader_.Size()) {
        // In modes 2 to 4 the last, partial group holds bytes whose source lies past the end:
        // they are not part of the image.
        for (int64_t q = size_ & ~int64_t{3}; q < size_; ++q) {
            if ((q & ~int64_t{3}) + SourceInGroup(static_cast<int32_t>(q & 3), mode) >= size_) {
                size_ = q;
                break;
            }
        }
        if (map) {
            File file = File::OpenRead(path);
            map_ = FileMap::Map(file);
        }
    }

    int64_t Size() const override { return size_; }

    ByteView View(int slot, int64_t at, int64_t n) override {
        at = std::clamp<int64_t>(at, 0, size_);
        n = std::clamp<int64_t>(n, 0, size_ - at);
        if (Direct()) {
            return ByteView(map_->data() + at, static_cast<std::size_t>(n));
        }
        Buffer& b = buffers_[static_cast<std::size_t>(slot)];
        if (at < b.at || at + n > b.at + static_cast<int64_t>(b.bytes.size())) {
            const int64_t length = std::min(std::max(n, slot == 0 ? kControlRead : n), size_ - at);
            // A buffer left large by one long view is not kept for the short ones after it.
            if (b.bytes.capacity() > static_cast<std::size_t>(4 * length) + (16u << 20)) {
                b.bytes = {};
            }
            b.bytes.resize(static_cast<std::size_t>(length));
            Read(at, b.bytes.data(), length);
            b.at = at;
        }
        return ByteView(b.bytes.data() + (at - b.at), static_cast<std::size_t>(n));
    }

    void Scan(const std::function<void(int64_t)>& candidate) override {
        if (Direct()) {
            // In place, letting go of what lies behind as the scan moves on.
            for (int64_t at = 0; at + 1 < size_; at += kReleaseStep) {
                const int64_t n = std::min(kReleaseStep + 1, size_ - at);
                ScanBytes(map_->data() + at, n, at, candidate);
                Behind(at);
            }
            return;
        }
        if (map_) {
            ScanStored(candidate);
            return;
        }
        // A stretch and the byte after it, so that a pair across two stretches is seen once.
        std::vector<uint8_t> chunk(static_cast<std::size_t>(kScanChunk) + 4);
        for (int64_t at = 0; at + 1 < size_; at += kScanChunk) {
            const int64_t n = std::min(kScanChunk + 1, size_ - at);
            Read(at, chunk.data(), n);
            ScanBytes(chunk.data(), n, at, candidate);
        }
    }

    void Done(int64_t from, int64_t to) override {
        if (map_ && to > from) map_->Release(from, to - from);
    }

    void Behind(int64_t offset) override {
        // The stretch just before offset stays: the candidates near it may still be read.
        const int64_t to = offset - kReleaseStep;
        if (map_ && to > released_) {
            map_->Release(released_, to - released_);
            released_ = to;
        }
    }

  private:
    struct Buffer {
        int64_t at = 0;
        std::vector<uint8_t> bytes;
    };

    // Modes 2 to 4 over the map, in place: big-endian byte k is stored at k ^ x, so every stored
    // 0x42 names the one position its pair would begin at, and only that pair's second byte is
    // looked up. The positions of one group come out of order, and are put back in it.
    void ScanStored(const std::function<void(int64_t)>& candidate) {
        const int64_t x = mode_ == 2 ? 1 : mode_ == 3 ? 2 : 3;
        const uint8_t* stored = map_->data();
        const int64_t storedSize = map_->size();
        int64_t group = -1;
        std::array<int64_t, 4> found{};
        int count = 0;
        auto flush = [&] {
            // At most four, each the smallest of those left in turn.
            for (int k = 0; k < count; ++k) {
                int smallest = k;
                for (int j = k + 1; j < count; ++j) {
                    if (found[static_cast<std::size_t>(j)] <
                        found[static_cast<std::size_t>(smallest)])
                        smallest = j;
                }
                std::swap(found[static_cast<std::size_t>(k)],
                          found[static_cast<std::size_t>(smallest)]);
                candidate(found[static_cast<std::size_t>(k)]);
            }
            count = 0;
        };
        auto hit = [&](int64_t q) {
            const int64_t p = q ^ x;
            if (p + 1 >= size_ || stored[(p + 1) ^ x] != 0x31) return;
            if ((q >> 2) != group) {
                flush();
                group = q >> 2;
            }
            if (count < 4) found[static_cast<std::size_t>(count++)] = p;
        };
#if BANKHAUL_SIMD_SSE2
        // Where a stored 0x42 at q needs its 0x31: at q + d, d by q's place in its group.
        const PairPlan plan = PairPlanFor(x);
#endif
        for (int64_t at = 0; at < storedSize; at += kReleaseStep) {
            const int64_t end = std::min(at + kReleaseStep, storedSize);
            int64_t q = at;
#if BANKHAUL_SIMD_SSE2
            // 64 positions at a time, both bytes of every pair compared at once; the edges,
            // where a partner could lie outside the map, byte by byte below.
            if (q < 8) {
                const int64_t head = std::min<int64_t>(8, end);
                ForEachByte(stored + q, head - q, 0x42, [&](int64_t i) { hit(q + i); });
                q = head;
            }
            for (; q + 64 <= end && q + 72 <= storedSize; q += 64) {
                // Most stretches of 64 hold no 0x42 at all: their partners are not looked at.
                uint64_t bits = Mask64(stored + q, 0x42);
                if (bits == 0) continue;
                uint64_t pairs = 0;
                for (int k = 0; k < plan.count; ++k) {
                    pairs |= Mask64(stored + q + plan.distance[k], 0x31) & plan.classes[k];
                }
                bits &= pairs;
                while (bits != 0) {
                    hit(q + __builtin_ctzll(bits));
                    bits &= bits - 1;
                }
            }
#endif
            if (q < end) ForEachByte(stored + q, end - q, 0x42, [&](int64_t i) { hit(q + i); });
            Behind(at);
        }
        flush();
    }

    bool Direct() const {
        return map_.has_value() && mode_ != 2 && mode_ != 3 && mode_ != 4;
    }

    void Read(int64_t at, uint8_t* dst, int64_t n) {
        while (n > 0) {
            const auto piece = static_cast<int32_t>(std::min<int64_t>(n, kReadChunk));
            reader_.Read(at, dst, piece);
            at += piece;
            dst += piece;
            n -= piece;
        }
    }

    ImageReader reader_;
    int32_t mode_;
    int64_t size_;
    std::optional<FileMap> map_;
    int64_t released_ = 0;  // the map's pages before this are let go of
    std::array<Buffer, 3> buffers_;
};

// Slots of the views: a candidate's control data, the stretch around it, a window of the pass.
constexpr int kControlSlot = 0;
constexpr int kNearSlot = 1;
constexpr int kWindowSlot = 2;

// Whether a record the walk could not follow might lie in a longer view of the control data.
bool MightLieFurther(const BankModel& model, int64_t viewSize, int64_t reach) {
    if (viewSize >= reach) return false;
    return std::any_of(model.problems.begin(), model.problems.end(),
                       [&](const ModelProblem& p) { return p.offset >= 0 && p.offset < reach; });
}

struct Pending {
    ExactBank bank;
    std::unique_ptr<TableLocator> locator;  // while the answer waits
};

int32_t FindBanks(Source& source, const std::function<void(const ExactBank&)>& found,
                  const ExactReading& reading) {
    const int64_t size = source.Size();
    std::deque<Pending> pending;
    int32_t count = 0;
    auto hand = [&](Pending& p, SideVote sides) {
        if (p.locator) p.bank.table = p.locator->Result(sides, &p.bank.tableReason);
        found(p.bank);
    };
    // The banks whose tables are known go out in order, up to the first that waits.
    auto flush = [&] {
        while (!pending.empty()) {
            Pending& p = pending.front();
            if (p.locator && (p.locator->NeedsImage() || p.locator->NeedsSides())) break;
            hand(p, 0);
            pending.pop_front();
        }
    };
    SideVote sides = 0;
    bool anyNeedsImage = false;
    int64_t longest = 0;

    source.Scan([&](int64_t p) {
        if (!Accepted(source.View(kControlSlot, p, 8))) return;
        const int64_t reach = std::min(size - p, reading.controlReach);
        int64_t viewSize = std::min(reach, kFirstControlView);
        ByteView rest = source.View(kControlSlot, p, viewSize);
        BankModel model = ReadBankModel(rest);
        while (MightLieFurther(model, viewSize, reach)) {
            viewSize = std::min(reach, 2 * viewSize);
            rest = source.View(kControlSlot, p, viewSize);
            model = ReadBankModel(rest);
        }
        Pending entry;
        entry.bank.offset = p;
        entry.bank.extent = MeasureExact(model);
        // Only ADPCM frames tell a table's place; without them no place is tried.
        const bool frames = std::any_of(model.waves.begin(), model.waves.end(),
                                        [](const WaveNode& w) { return w.book.has_value(); });
        const int64_t alsoAdjacent = frames ? DefaultTableAt(rest, p) : -1;
        entry.locator = std::make_unique<TableLocator>(model, p, entry.bank.extent.ctlLength,
                                                       alsoAdjacent, size);
        TableLocator& locator = *entry.locator;
        const int64_t from = locator.NearFrom();
        locator.TryAdjacent(source.View(kNearSlot, from, locator.NearTo() - from), from);
        if (locator.NeedsImage()) {
            if (locator.Reach() > reading.tableReach) {
                locator.SkipImage(
                    "the table is too long to be looked for far from its control data");
            } else {
                anyNeedsImage = true;
                longest = std::max(longest, locator.Reach());
            }
        }
        if (!locator.NeedsImage() && !locator.NeedsSides()) {
            // Answered: only the answer waits (behind a bank that does), not the locator.
            int32_t side = 0;
            entry.bank.table = locator.Result(0, &entry.bank.tableReason, &side);
            sides += side;
            entry.locator.reset();
        }
        pending.push_back(std::move(entry));
        // An image of 16 GiB can hold more banks than the count takes.
        if (count < INT32_MAX) ++count;
        flush();
    });

    if (anyNeedsImage) {
        // One pass for every bank still waiting: windows that overlap by the longest table, so
        // that each place is tried once, in the window it begins in.
        const int64_t window = std::max<int64_t>(16, reading.window / 16 * 16);
        for (int64_t w = 0; w < size; w += window) {
            const ByteView bytes = source.View(kWindowSlot, w, window + longest);
            for (Pending& p : pending) {
                if (p.locator && p.locator->NeedsImage()) {
                    p.locator->TryPlaces(bytes, w, w, w + window);
                }
            }
            // The window just tried is not read again.
            source.Done(w, w + window);
        }
    }
    for (Pending& p : pending) hand(p, sides);
    return count;
}

}  // namespace

int32_t FindBanksExact(ByteView image, const std::function<void(const ExactBank&)>& found,
                       const ExactReading& reading) {
    MemorySource source(image);
    return FindBanks(source, found, reading);
}

int32_t FindBanksExact(const std::string& imagePath, int32_t mode,
                       const std::function<void(const ExactBank&)>& found,
                       const ExactReading& reading) {
    FileSource source(imagePath, mode, reading.map);
    return FindBanks(source, found, reading);
}

std::vector<uint8_t> ReadWholeImage(const std::string& path, int32_t mode) {
    ImageReader reader(path, mode);
    const int64_t size = reader.Size();
    if (static_cast<uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2) {
        ThrowOutOfMemory();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    int64_t delivered = 0;
    while (delivered < size) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kReadChunk, size - delivered));
        const int32_t got = reader.Read(delivered, bytes.data() + delivered, n);
        delivered += got;
        if (got < n) break;
    }
    // In modes 2 to 4 the bytes of a last partial group that come from past the end are not
    // part of the image.
    bytes.resize(static_cast<std::size_t>(delivered));
    reader.Close();
    return bytes;
}

int32_t FindBanksExact(const std::string& imagePath, const FoundBankSink& found,
                       int32_t* byteOrderMode) {
    const int32_t mode = DetectByteOrder(imagePath);
    if (byteOrderMode != nullptr) *byteOrderMode = mode;
    return FindBanksExact(imagePath, mode,
                          [&](const ExactBank& bank) { found(AsFoundBank(bank)); });
}

int32_t SearchImageExact(const std::string& imagePath, const LineSink& addLine,
                         int32_t* byteOrderMode) {
    const int32_t found = FindBanksExact(
        imagePath, [&](const FoundBank& bank) { addLine(BankLine(bank)); }, byteOrderMode);
    if (found == 0) addLine(kNoBankFound);
    return found;
}

}  // namespace bh
