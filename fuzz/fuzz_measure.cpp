// MeasureBank and every record reader over an arbitrary CtlImage.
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
    return 0;
}
