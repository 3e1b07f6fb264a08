#include "rom/search.h"

#include <climits>
#include <cstring>
#include <vector>

#include "rom/byte_order.h"
#include "rom/image_reader.h"
#include "rom/scan.h"

namespace bh {

std::string FoundBankLine(int64_t offset, int32_t ctlLength, int32_t tblLength) {
    return "Found : $" + Hex(static_cast<uint64_t>(offset), 8) + "  Ctl : $" +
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
// Blocks come through the ImageReader, so they hold exactly the big-endian image, with zeros
// from the first byte the image cannot deliver: converting a short last block here with its
// zero tail would move the bytes of a partial group to places past the image's end.
// Behind the two halves lies room for a whole copy of the first, made at most once per block
// and only when a candidate in the second half needs its 64000 bytes in one piece.
class BlockRing {
  public:
    explicit BlockRing(ImageReader& image) : image_(image), ring_(kRing + kBlock) {}

    // Reads the block that goes after the newest one; returns how many bytes it delivered.
    int32_t ReadNext() {
        uint8_t* half = ring_.data() + (next_ & 1) * kBlock;
        int32_t got = image_.Read(next_ * kBlock, half, kBlock);
        if ((next_ & 1) == 0) {
            std::memcpy(ring_.data() + kRing, half, kGuard);
            firstHalfCopied_ = false;
        }
        ++next_;
        return got;
    }

    // Block number k (counted from 0) as its own half of the ring; the bytes after its end are
    // those of block k + 1.
    const uint8_t* Block(int64_t k) const { return ring_.data() + (k & 1) * kBlock; }

    // Byte i of the stretch that begins at block k, i below 2 * 64000.
    uint8_t At(int64_t k, int64_t i) const {
        return ring_[static_cast<std::size_t>(((k & 1) * kBlock + i) % kRing)];
    }

    // The 64000 bytes that begin at byte i of block k, in one piece.
    CtlView View(int64_t k, int32_t i) {
        if ((k & 1) != 0 && !firstHalfCopied_) {
            std::memcpy(ring_.data() + kRing, ring_.data(), kBlock);
            firstHalfCopied_ = true;
        }
        return CtlView(ring_.data() + (k & 1) * kBlock + i, kCtlImageSize);
    }

  private:
    ImageReader& image_;
    std::vector<uint8_t> ring_;
    int64_t next_ = 0;
    bool firstHalfCopied_ = false;
};

}  // namespace

int32_t SearchImage(Session& session, const std::string& imagePath, const LineSink& addLine,
                    int32_t* byteOrderMode) {
    const int32_t found = FindBanks(
        session, imagePath,
        [&](const FoundBank& bank) {
            addLine(FoundBankLine(bank.Offset, bank.CtlLength, bank.TblLength));
        },
        byteOrderMode);
    if (found == 0) addLine(kNoBankFound);
    return found;
}

int32_t FindBanks(Session& session, const std::string& imagePath, const FoundBankSink& sink,
                  int32_t* byteOrderMode) {
    const int32_t mode = DetectByteOrder(imagePath);
    if (byteOrderMode != nullptr) *byteOrderMode = mode;
    ImageReader image(imagePath, mode);

    BlockRing ring(image);
    int32_t found = 0;
    int64_t lastCandidate = -1;  // image offset of the last candidate examined
    int64_t lastMeasured = -1;   // and of the last one accepted

    int64_t block = 0;
    int64_t runningOffset = 0;
    int32_t blockLength = ring.ReadNext();
    int32_t nextLength = blockLength == kBlock ? ring.ReadNext() : 0;
    while (true) {
        const uint8_t* bytes = ring.Block(block);
        for (int32_t i = FindB1(bytes, 0, blockLength); i < blockLength;
             i = FindB1(bytes, i + 1, blockLength)) {
            lastCandidate = runningOffset + i;
            // BankCount must be exactly 1, and the first bank must lie inside the image
            // (taken unsigned, so a negative offset fails too).
            int32_t bankCount = (ring.At(block, i + 2) << 8) | ring.At(block, i + 3);
            if (bankCount != 1) continue;
            uint32_t firstBank = 0;
            for (int32_t k = 4; k < 8; ++k) firstBank = (firstBank << 8) | ring.At(block, i + k);
            if (firstBank >= static_cast<uint32_t>(kCtlImageSize)) continue;

            // Measured where it lies: a candidate costs the records it names, not a copy of
            // 64000 bytes, which matters where candidates stand a few bytes apart.
            int32_t ctlLength = 0;
            int32_t tblLength = 0;
            MeasureExtent(ring.View(block, i), ctlLength, tblLength);
            lastMeasured = lastCandidate;
            FoundBank bank;
            bank.Offset = lastCandidate;
            bank.CtlLength = ctlLength;
            bank.TblLength = tblLength;
            sink(bank);
            // An image of 16 GiB can hold more candidates than the count takes.
            if (found < INT32_MAX) ++found;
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
    // Only the end is seen by later commands: CtlImage holds the last candidate examined, as a
    // load of it would leave it, and the current records what measuring the last accepted one
    // leaves in them.
    if (lastMeasured >= 0) {
        image.Read(lastMeasured, session.CtlImage.data(), kCtlImageSize);
        int32_t ctlLength = 0;
        int32_t tblLength = 0;
        MeasureBank(session.Image(), session.current, ctlLength, tblLength);
    }
    if (lastCandidate >= 0 && lastCandidate != lastMeasured) {
        image.Read(lastCandidate, session.CtlImage.data(), kCtlImageSize);
    }
    image.Close();
    return found;
}

}  // namespace bh
