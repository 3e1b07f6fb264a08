#include "rom/seq_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rom/byte_order.h"
#include "rom/image_reader.h"
#include "rom/rip.h"
#include "rom/scan.h"
#include "seq/seq_bank.h"

namespace bh {

std::string FoundSeqLine(int64_t offset, int32_t count, int32_t length) {
    return "Found : $" + Hex(static_cast<uint64_t>(offset), 8) + "  Seq : $" +
           Hex(static_cast<uint32_t>(count), 4) + "  Len : $" +
           Hex(static_cast<uint32_t>(length), 6);
}

FoundSeqBank ReadFoundSeqLine(const std::string& line) {
    // Each field runs from its label's "$" to the next label, so that wider fields read right.
    const char* labels[3] = {"Found : $", "  Seq : $", "  Len : $"};
    std::size_t start[3];
    std::size_t from = 0;
    for (int k = 0; k < 3; ++k) {
        start[k] = line.find(labels[k], from);
        if (start[k] != std::string::npos) from = start[k] + std::strlen(labels[k]);
    }
    auto field = [&](int k) -> std::string {
        if (start[k] == std::string::npos) return "";
        const std::size_t begin = start[k] + std::strlen(labels[k]) - 1;
        std::size_t end = line.size();
        if (k < 2 && start[k + 1] != std::string::npos) end = start[k + 1];
        return line.substr(begin, end - begin);
    };
    FoundSeqBank bank;
    bank.Offset = ReadImageOffset(field(0));
    bank.Count = StrToInt(field(1));
    bank.Length = StrToInt(field(2));
    return bank;
}

namespace {

constexpr int32_t kBlock = 64000;
constexpr int32_t kLookAhead = 4;  // "S1" and the count, wherever the block ends

// Where the big-endian image ends: in modes 2 to 4 an image whose size is no multiple of four
// ends in a partial group, and its bytes from the first one whose source lies past the file's
// end cannot be read, so no bank may claim them.
int64_t ReadableEnd(int64_t size, int32_t mode) {
    for (int64_t q = size & ~int64_t{3}; q < size; ++q) {
        if ((q & ~int64_t{3}) + SourceInGroup(static_cast<int32_t>(q & 3), mode) >= size) return q;
    }
    return size;
}

// The length of a sound sequence bank at position p, or 0 when the header there is none.
// The table and each entry's first bytes are read where they lie, through the same reader.
int64_t Examine(ImageReader& image, int64_t size, int64_t p, int32_t count) {
    std::vector<uint8_t> table(SeqTableSize(count));
    const auto tableSize = static_cast<int32_t>(table.size());
    if (image.Read(p, table.data(), tableSize) < tableSize) return 0;
    const std::vector<SeqEntry> entries = ReadSeqTable(table, count);

    bool song = false;
    uint8_t head[kCompressedHeaderSize];
    for (const SeqEntry& e : entries) {
        if (e.Offset < 0 || p + e.Offset > size) return 0;
        if (e.Length == 0) continue;
        if (static_cast<uint32_t>(e.Offset) < SeqTableSize(count) ||
            p + e.Offset + e.Length > size) {
            return 0;
        }
        const int32_t n = e.Length < kCompressedHeaderSize ? static_cast<int32_t>(e.Length)
                                                           : int32_t{kCompressedHeaderSize};
        if (image.Read(p + e.Offset, head, n) < n) return 0;
        const SeqKind kind =
            SeqEntryKind(std::span<const uint8_t>(head, static_cast<std::size_t>(n)), e.Length);
        if (kind == SeqKind::Unknown) return 0;
        song = true;
    }
    if (!song) return 0;
    // The padding behind the last entry may be cut off by the image's end; the rip copies
    // only what is there.
    const int64_t length =
        std::min<int64_t>(static_cast<int64_t>(SeqBankLength(entries)), size - p);
    // The rip copies stretches of signed 32-bit lengths; no honest bank comes near 2 GiB.
    return length <= 0x7FFFFFFF ? length : 0;
}

}  // namespace

int32_t SearchSequences(const std::string& imagePath, const LineSink& addLine,
                        int32_t* byteOrderMode) {
    return FindSeqBanks(
        imagePath,
        [&addLine](const FoundSeqBank& bank) {
            addLine(FoundSeqLine(bank.Offset, bank.Count, bank.Length));
        },
        byteOrderMode);
}

int32_t FindSeqBanks(const std::string& imagePath, const FoundSeqBankSink& found,
                     int32_t* byteOrderMode) {
    const int32_t mode = DetectByteOrder(imagePath);
    if (byteOrderMode != nullptr) *byteOrderMode = mode;
    ImageReader blocks(imagePath, mode);
    ImageReader probe(imagePath, mode);
    const int64_t size = ReadableEnd(blocks.Size(), mode);

    std::vector<uint8_t> buf(kBlock + kLookAhead);
    int32_t count = 0;
    for (int64_t at = 0; at < size; at += kBlock) {
        const int32_t got = blocks.Read(at, buf.data(), kBlock + kLookAhead);
        const int32_t last = std::min(got, kBlock);  // positions that start in this block
        for (int32_t i = FindPair(buf.data(), 0, last, 'S', '1'); i < last;
             i = FindPair(buf.data(), i + 1, last, 'S', '1')) {
            // The bytes past those delivered read as zero, which no count passes.
            const int32_t entries = SeqBankCount(std::span<const uint8_t>(buf.data() + i, 4));
            if (entries == 0) continue;
            const int64_t length = Examine(probe, size, at + i, entries);
            if (length == 0) continue;
            found({at + i, entries, static_cast<int32_t>(length)});
            ++count;
        }
    }
    probe.Close();
    blocks.Close();
    return count;
}

}  // namespace bh
