// MeasureBank and every record reader over an arbitrary CtlImage, and the search's MeasureExtent
// held against it: any difference in the two lengths is a crash.
#include <algorithm>
#include <cstring>

#include "bank/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bh::CtlBytes image;
    image.fill(0);
    if (size > 0) std::memcpy(image.data(), data, std::min<size_t>(size, image.size()));
    bh::Records records;
    int32_t ctlLength = 0;
    int32_t tblLength = 0;
    bh::MeasureBank(bh::CtlView(image), records, ctlLength, tblLength);
    // MeasureExtent reads the first bank's offset whatever BankCount says; the walk only when
    // BankCount is at least 1.
    if (bh::ReadBE16(bh::CtlView(image), 2) >= 1) {
        int32_t extentCtl = 0;
        int32_t extentTbl = 0;
        bh::MeasureExtent(bh::CtlView(image), extentCtl, extentTbl);
        if (extentCtl != ctlLength || extentTbl != tblLength) __builtin_trap();
    }
    return 0;
}
