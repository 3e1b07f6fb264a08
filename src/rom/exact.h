// The exact search: the same banks as the Search command finds, each measured record by record
// over the image itself (so control data of any length measures right), with its table found
// where it lies rather than assumed to follow the control data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bank/extent.h"
#include "common/text.h"
#include "rom/locate.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh {

struct ExactBank {
    int64_t offset = 0;  // of the control data in the image
    BankExtent extent;
    TableLocation table;
    std::string tableReason;  // for an assumed or distant table: why
};

// The bank as the rip, the lines and the documents take it.
FoundBank AsFoundBank(const ExactBank& bank);

// The found-bank line of either search: for a bank that says where its table lies, then
// "  Table at : $" + 8 hex digits, and " (assumed)" when the table was not located.
std::string BankLine(const FoundBank& bank);
std::string ExactBankLine(const ExactBank& bank);

// How the exact search reads an image; tests make the stretches small to try their seams.
struct ExactReading {
    // The stretch of the image looked through at a time by the pass for tables far from their
    // control data; a multiple of 16.
    int64_t window = int64_t{4} << 20;
    // Control data is read from each candidate on up to this far: records beyond it are taken
    // to lie outside (no bank's control data comes near it).
    int64_t controlReach = int64_t{4} << 20;
    // A table longer than this is not looked for far from its control data.
    int64_t tableReach = int64_t{64} << 20;
    // Map the file where the system can; without, stretches are read (and converted) instead.
    bool map = true;
};

// Every bank of the big-endian image, in order of offset, handed to found once it is measured
// and located; returns how many there were. A bank waits while its table must be looked for in
// the rest of the image (once, for all such banks together), and the banks behind it wait too.
int32_t FindBanksExact(ByteView image, const std::function<void(const ExactBank&)>& found,
                       const ExactReading& reading = {});

// The same over the image file, read in stretches: its memory does not grow with the image.
int32_t FindBanksExact(const std::string& imagePath, int32_t mode,
                       const std::function<void(const ExactBank&)>& found,
                       const ExactReading& reading = {});

// The whole image read into memory, as big-endian bytes (the tests' and benchmarks' reference).
// An image that does not fit is "Speicher reicht nicht aus".
std::vector<uint8_t> ReadWholeImage(const std::string& path, int32_t mode);

// FindBanks in exact mode: hands over every bank with its table (and, for an assumed one,
// why). It loads nothing into a session; byteOrderMode as for FindBanks.
int32_t FindBanksExact(const std::string& imagePath, const FoundBankSink& found,
                       int32_t* byteOrderMode = nullptr);

// The Search command in exact mode: hands each line to addLine as soon as its bank is located,
// or kNoBankFound when there were none. Errors end it with IoError.
int32_t SearchImageExact(const std::string& imagePath, const LineSink& addLine,
                         int32_t* byteOrderMode = nullptr);

}  // namespace bh
