// The sequence bank search: a ROM image scanned at every position, in any of its byte orders,
// for "S1" headers whose every entry is a song that lies inside the image.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/text.h"

namespace bh {

inline constexpr const char* kNoSeqBankFound = "No sequence bank was found !";

// "Found : $" + 8 hex digits + "  Seq : $" + 4 (the entry count) + "  Len : $" + 6 (the
// bank's length); the widths are minimums, so a bank past 4 GiB gets all the digits it needs.
std::string FoundSeqLine(int64_t offset, int32_t count, int32_t length);

struct FoundSeqBank {
    int64_t Offset = 0;
    int32_t Count = 0;
    int32_t Length = 0;
};

// A found-sequence line back into its numbers; a field that is not "$" and hexadecimal digits
// throws "'text' ist kein gültiger Integerwert".
FoundSeqBank ReadFoundSeqLine(const std::string& line);

// Hands each found-sequence line to addLine as soon as it is found; returns how many were found
// (no line when there were none). Errors end it with IoError. byteOrderMode, when given,
// receives the image's byte order as soon as it is known, before the scan.
int32_t SearchSequences(const std::string& imagePath, const LineSink& addLine,
                        int32_t* byteOrderMode = nullptr);

// The same search handing over each found sequence bank as its numbers.
using FoundSeqBankSink = std::function<void(const FoundSeqBank& bank)>;
int32_t FindSeqBanks(const std::string& imagePath, const FoundSeqBankSink& found,
                     int32_t* byteOrderMode = nullptr);

}  // namespace bh
