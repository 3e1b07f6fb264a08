// The Search command: scans a ROM image for control data ("B1"), checks and measures each
// candidate, and lists every accepted bank as a found-bank line.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "bank/session.h"
#include "common/text.h"
#include "rom/rip.h"

namespace bh {

constexpr int32_t kSearchBlockSize = 64000;
inline constexpr const char* kNoBankFound = "No sound bank was found !";

// "Found : $" + 8 hex digits + "  Ctl : $" + 4 + "  Tbl : $" + 6; the widths are minimums, so
// a bank past 4 GiB gets as many digits as its offset needs.
std::string FoundBankLine(int64_t offset, int32_t ctlLength, int32_t tblLength);

// Runs the whole command: hands each found-bank line to addLine as soon as it is found (so the
// lines before an error stay), or the one line kNoBankFound when there were none. Returns the
// number of banks found. Errors end it with IoError. byteOrderMode, when given, receives the
// image's byte order as soon as it is known, before the scan, so that the lines kept after an
// error are ripped with it too.
int32_t SearchImage(Session& session, const std::string& imagePath, const LineSink& addLine,
                    int32_t* byteOrderMode = nullptr);

// The same search handing over each found bank as its numbers, and no line when there is none.
using FoundBankSink = std::function<void(const FoundBank& bank)>;
int32_t FindBanks(Session& session, const std::string& imagePath, const FoundBankSink& found,
                  int32_t* byteOrderMode = nullptr);

}  // namespace bh
