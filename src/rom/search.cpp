#include "rom/search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rom/byte_order.h"
#include "rom/image_reader.h"
#include "rom/scan.h"

namespace bh {

std::string FoundBankLine(int32_t offset, int32_t ctlLength, int32_t tblLength) {
    return "Found : $" + Hex(static_cast<uint32_t>(offset), 8) + "  Ctl : $" +
           Hex(static_cast<uint32_t>(ctlLength), 4) + "  Tbl : $" +
           Hex(static_cast<uint32_t>(tblLength), 6);
}

namespace {

constexpr int32_t kBlock = kSearchBlockSize;
constexpr int64_t kRing = 2 * int64_t{kBlock};
// Behind the ring, a copy of the first bytes of its first half, so that the scan of the second
// half reads on into the block after it without wrapping.
constexpr int64_t kGuard = 64;

// Two blocks in a ring: the one being scanned and the one after it, so that a candidate's
// 64000 bytes and a "B1" across the block boundary are at hand without a further read.
// The blocks hold the image's stored bytes: blocks begin at multiples of 64000, so their groups
// of four are the image's own, and the scan finds "B1" in converted order without converting
// anything; only the bytes a candidate is checked with, and those of an accepted candidate,
// are converted. The image's last, partial group comes as ImageReader::ReadStored leaves it,
// so that its conversion holds exactly the bytes a converted read delivers, then zeros.
class BlockRing {
  public:
    BlockRing(ImageReader& image, int32_t mode)
        : image_(image), mode_(mode), ring_(kRing + kGuard), scratch_(kBlock + 4) {
        for (int32_t k = 0; k < 4; ++k) source_[k] = SourceInGroup(k, mode);
    }

    // Reads the block that goes after the newest one; returns how many of its converted bytes
    // the image delivers.
    int32_t ReadNext() {
        uint8_t* half = ring_.data() + (next_ & 1) * kBlock;
        int32_t got = image_.ReadStored(next_ * kBlock, half, kBlock);
        if ((next_ & 1) == 0) std::memcpy(ring_.data() + kRing, half, kGuard);
        ++next_;
        return got;
    }

    // The first "B1" in converted order at or after position from of block k, below n; n when
    // there is none. The bytes after the block's end are those of block k + 1.
    int32_t Find(int64_t k, int32_t from, int32_t n) const {
        return FindB1Stored(ring_.data() + (k & 1) * kBlock, from, n, mode_);
    }

    // Converted byte i of the stretch that begins at block k, i below 2 * 64000. Both halves
    // begin at a multiple of four, so no group straddles the ring's end.
    uint8_t At(int64_t k, int64_t i) const {
        int64_t q = (k & 1) * kBlock + i;
        return ring_[static_cast<std::size_t>(((q & ~int64_t{3}) + source_[q & 3]) % kRing)];
    }

    // The 64000 converted bytes that begin at byte i of block k: the whole groups around them
    // are converted, and the bytes from i on kept.
    void CopyOut(int64_t k, int32_t i, uint8_t* dst) {
        const int32_t lead = i & 3;
        const int64_t start = (k & 1) * kBlock + (i - lead);
        const auto span = static_cast<int64_t>(scratch_.size());
        const int64_t first = std::min<int64_t>(span, kRing - start);
        std::memcpy(scratch_.data(), ring_.data() + start, static_cast<std::size_t>(first));
        std::memcpy(scratch_.data() + first, ring_.data(), static_cast<std::size_t>(span - first));
        ConvertByteOrder(scratch_.data(), scratch_.size(), mode_);
        std::memcpy(dst, scratch_.data() + lead, static_cast<std::size_t>(kBlock));
    }

  private:
    ImageReader& image_;
    int32_t mode_;
    int32_t source_[4];
    std::vector<uint8_t> ring_;
    std::vector<uint8_t> scratch_;  // 64000 bytes and the rest of their last group
    int64_t next_ = 0;
};

}  // namespace

int32_t SearchImage(Session& session, const std::string& imagePath, const LineSink& addLine) {
    session.ByteOrderMode = DetectByteOrder(imagePath);
    const int32_t mode = session.ByteOrderMode;
    ImageReader image(imagePath, mode);

    BlockRing ring(image, mode);
    int32_t found = 0;
    int64_t lastCandidate = -1;    // image offset of the last candidate examined
    int64_t loadedCandidate = -1;  // the one CtlImage now holds

    int64_t block = 0;
    int64_t runningOffset = 0;
    int32_t blockLength = ring.ReadNext();
    int32_t nextLength = blockLength == kBlock ? ring.ReadNext() : 0;
    while (true) {
        for (int32_t i = ring.Find(block, 0, blockLength); i < blockLength;
             i = ring.Find(block, i + 1, blockLength)) {
            lastCandidate = runningOffset + i;
            // BankCount must be exactly 1, and the first bank must lie inside the image
            // (taken unsigned, so a negative offset fails too).
            int32_t bankCount = (ring.At(block, i + 2) << 8) | ring.At(block, i + 3);
            if (bankCount != 1) continue;
            uint32_t firstBank = 0;
            for (int32_t k = 4; k < 8; ++k) firstBank = (firstBank << 8) | ring.At(block, i + k);
            if (firstBank >= static_cast<uint32_t>(kCtlImageSize)) continue;

            ring.CopyOut(block, i, session.CtlImage.data());
            loadedCandidate = lastCandidate;
            int32_t ctlLength = 0;
            int32_t tblLength = 0;
            MeasureBank(session.Image(), session.current, ctlLength, tblLength);
            addLine(FoundBankLine(static_cast<int32_t>(lastCandidate), ctlLength, tblLength));
            ++found;
        }
        runningOffset += blockLength;
        if (blockLength < kBlock) break;
        ++block;
        blockLength = nextLength;
        nextLength = blockLength == kBlock ? ring.ReadNext() : 0;
        if (blockLength < kBlock) {
            // The ring's next half must read as zero past the image's end.
            ring.ReadNext();
        }
    }
    // Rejected candidates were checked where they lay; CtlImage still ends up holding the
    // last candidate examined, as a load of it would leave it.
    if (lastCandidate >= 0 && lastCandidate != loadedCandidate) {
        image.Read(lastCandidate, session.CtlImage.data(), kCtlImageSize);
    }
    image.Close();

    if (found == 0) addLine(kNoBankFound);
    return found;
}

}  // namespace bh
