// The exact extent of a bank: how far its control data and its table data really reach, read
// off every record the model could follow, and a report of it for a user checking a ripped
// control file.
#pragma once

#include <cstdint>
#include <string>

#include "bank/model.h"
#include "common/text.h"

namespace bh {

struct BankExtent {
    // The end of the last byte of any record (a bank record with its trailing zero word),
    // rounded up to 8 as the bank compiler pads its files.
    int64_t ctlLength = 0;
    // The largest Base + Len over every wave table, the percussion's included, rounded up to 8.
    int64_t tblLength = 0;
};

BankExtent MeasureExact(const BankModel& model);

// Reads the whole control file at path into the model and lists its extent, what it holds,
// and every reference that could not be followed. Errors end it with IoError.
void ListExtent(const std::string& path, const LineSink& addLine);

}  // namespace bh
