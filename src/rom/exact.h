// The exact search: the same banks as the Search command finds, each measured record by record
// over the image itself (so control data of any length measures right), with its table found
// where it lies rather than assumed to follow the control data.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bank/extent.h"
#include "bank/session.h"
#include "common/text.h"
#include "rom/locate.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh {

struct ExactBank {
    int64_t offset = 0;  // of the control data in the image
    BankExtent extent;
    TableLocation table;
};

// The bank as the rip, the lines and the documents take it.
FoundBank AsFoundBank(const ExactBank& bank);

// The found-bank line of either search: for a bank that says where its table lies, then
// "  Table at : $" + 8 hex digits, and " (assumed)" when the table was not located.
std::string BankLine(const FoundBank& bank);
std::string ExactBankLine(const ExactBank& bank);

// Every bank of the big-endian image, in order of offset, handed to found as it is measured
// and located; returns how many there were.
int32_t FindBanksExact(ByteView image, const std::function<void(const ExactBank&)>& found);

// The whole image read into memory, as big-endian bytes: the table may lie anywhere in it.
// An image that does not fit is "Speicher reicht nicht aus".
std::vector<uint8_t> ReadWholeImage(const std::string& path, int32_t mode);

// FindBanks in exact mode: sets session.ByteOrderMode and hands over every bank with its table.
int32_t FindBanksExact(Session& session, const std::string& imagePath, const FoundBankSink& found);

// The Search command in exact mode: sets session.ByteOrderMode, hands each line to addLine as
// soon as its bank is located, or kNoBankFound when there were none. Errors end it with IoError.
int32_t SearchImageExact(Session& session, const std::string& imagePath, const LineSink& addLine);

}  // namespace bh
