// Sequence banks ("S1"): the songs beside a game's sound banks. A bank is big-endian: u16
// revision "S1", u16 count, then count entries {s32 offset from the bank's first byte, u32
// length}. Each entry is empty, a Standard MIDI File, or a compressed sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/error.h"

namespace bh {

constexpr uint16_t kSeqBankRevision = 0x5331;  // "S1"
constexpr int32_t kMaxSeqEntries = 1024;
constexpr int32_t kSeqTracks = 16;
// 16 u32 track offsets and the u32 division.
constexpr uint32_t kCompressedHeaderSize = 4 * kSeqTracks + 4;

// Why one entry cannot be converted; the others still can.
class SeqError : public Error {
  public:
    using Error::Error;
};

struct SeqEntry {
    int32_t Offset = 0;  // from the bank's first byte
    uint32_t Length = 0;
};

enum class SeqKind { Empty, Midi, Compressed, Unknown };

// The header and entry table of count entries.
constexpr uint32_t SeqTableSize(int32_t count) {
    return 4 + 8 * static_cast<uint32_t>(count);
}

// The entry count of a bank whose first four bytes are head: 0 unless head starts with "S1"
// and the count is from 1 to 1024.
int32_t SeqBankCount(std::span<const uint8_t> head);

// The entries from a table of at least SeqTableSize(count) bytes.
std::vector<SeqEntry> ReadSeqTable(std::span<const uint8_t> table, int32_t count);

// What an entry of length bytes holds, judged by its first bytes (at least the first 68 of
// it, or all of a shorter one). Compressed means a sound header: every track offset 0 or from
// 68 up to the entry's length, at least one track, and a division above 0.
SeqKind SeqEntryKind(std::span<const uint8_t> head, uint32_t length);

// Why the entry's first bytes are no sound compressed header; nothing when they are one.
std::optional<std::string> CompressedHeaderFault(std::span<const uint8_t> head, uint32_t length);

// From the bank's first byte through the end of its furthest entry, the table included,
// rounded up to a multiple of 4 as the usual compiler pads every entry.
uint64_t SeqBankLength(const std::vector<SeqEntry>& entries);

// A whole bank file in memory. Throws Error, carrying path, when the header is no sequence
// bank header or the table runs past the file.
class SeqBank {
  public:
    explicit SeqBank(std::span<const uint8_t> bytes, const std::string& path = {});

    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    const SeqEntry& Entry(int32_t k) const { return entries_[static_cast<std::size_t>(k)]; }
    // Entry k's bytes; SeqError when they do not lie inside the bank behind its table.
    std::span<const uint8_t> Bytes(int32_t k) const;

  private:
    std::span<const uint8_t> bytes_;
    std::vector<SeqEntry> entries_;
};

// The big-endian u32 at byte at; the caller keeps at + 4 within bytes.
uint32_t ReadU32BE(std::span<const uint8_t> bytes, std::size_t at);

}  // namespace bh
