#include "seq/seq_bank.h"

#include <algorithm>

#include "common/error.h"
#include "common/text.h"

namespace bh {

uint32_t ReadU32BE(std::span<const uint8_t> bytes, std::size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

int32_t SeqBankCount(std::span<const uint8_t> head) {
    if (head.size() < 4 || (head[0] << 8 | head[1]) != kSeqBankRevision) return 0;
    const int32_t count = head[2] << 8 | head[3];
    return count >= 1 && count <= kMaxSeqEntries ? count : 0;
}

std::vector<SeqEntry> ReadSeqTable(std::span<const uint8_t> table, int32_t count) {
    std::vector<SeqEntry> entries(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < entries.size(); ++k) {
        entries[k].Offset = static_cast<int32_t>(ReadU32BE(table, 4 + 8 * k));
        entries[k].Length = ReadU32BE(table, 8 + 8 * k);
    }
    return entries;
}

SeqKind SeqEntryKind(std::span<const uint8_t> head, uint32_t length) {
    if (length == 0) return SeqKind::Empty;
    const uint8_t mthd[4] = {'M', 'T', 'h', 'd'};
    if (length >= 4 && head.size() >= 4 && std::equal(mthd, mthd + 4, head.begin())) {
        return SeqKind::Midi;
    }
    return CompressedHeaderFault(head, length) ? SeqKind::Unknown : SeqKind::Compressed;
}

std::optional<std::string> CompressedHeaderFault(std::span<const uint8_t> head, uint32_t length) {
    if (length < kCompressedHeaderSize || head.size() < kCompressedHeaderSize) {
        return "it is shorter than a compressed sequence's header of 68 bytes";
    }
    int32_t tracks = 0;
    for (int32_t t = 0; t < kSeqTracks; ++t) {
        const uint32_t offset = ReadU32BE(head, 4 * static_cast<std::size_t>(t));
        if (offset == 0) continue;
        if (offset < kCompressedHeaderSize || offset >= length) {
            return "track " + std::to_string(t + 1) + " starts outside the entry, at $" +
                   Hex(offset, 8);
        }
        ++tracks;
    }
    // Without a track there is no song, and 64 zero bytes are common enough in any image.
    if (tracks == 0) return "it has no track";
    if (ReadU32BE(head, 4 * kSeqTracks) == 0) return "its division is 0";
    return std::nullopt;
}

uint64_t SeqBankLength(const std::vector<SeqEntry>& entries) {
    uint64_t end = SeqTableSize(static_cast<int32_t>(entries.size()));
    for (const SeqEntry& e : entries) {
        if (e.Length == 0 || e.Offset < 0) continue;
        end = std::max(end, static_cast<uint64_t>(e.Offset) + e.Length);
    }
    return (end + 3) & ~uint64_t{3};
}

SeqBank::SeqBank(std::span<const uint8_t> bytes, const std::string& path) : bytes_(bytes) {
    const int32_t count = SeqBankCount(bytes);
    if (count == 0) {
        if (bytes.size() >= 4 && (bytes[0] << 8 | bytes[1]) == kSeqBankRevision) {
            throw Error(Fill(msg::kSeqBankCount, bytes[2] << 8 | bytes[3]), path);
        }
        throw Error(msg::kNotASeqBank, path);
    }
    if (bytes.size() < SeqTableSize(count)) throw Error(Fill(msg::kSeqTablePastEnd, count), path);
    entries_ = ReadSeqTable(bytes, count);
}

std::span<const uint8_t> SeqBank::Bytes(int32_t k) const {
    const SeqEntry& e = Entry(k);
    if (e.Length == 0) return {};
    const uint64_t start = static_cast<uint64_t>(static_cast<int64_t>(e.Offset));
    if (e.Offset < 0 || start < SeqTableSize(Count()) || start + e.Length > bytes_.size()) {
        throw SeqError("the entry (" + std::to_string(e.Length) + " bytes at offset " +
                       std::to_string(e.Offset) + ") does not lie inside the bank");
    }
    return bytes_.subspan(static_cast<std::size_t>(start), e.Length);
}

}  // namespace bh
