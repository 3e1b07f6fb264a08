// MeasureBank and every record reader over an arbitrary CtlImage, and the search's MeasureExtent
// held against it: any difference in the two lengths is a crash. Then the exact measure and the
// table locator over the same bytes taken as an image, at its first few "B1"s.
#include <algorithm>
#include <cstring>

#include "bank/extent.h"
#include "bank/records.h"
#include "rom/locate.h"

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

    const bh::ByteView whole(data, size);
    int tries = 0;
    for (size_t at = 0; at + 1 < size && tries < 4; ++at) {
        if (data[at] != 0x42 || data[at + 1] != 0x31) continue;
        ++tries;
        const bh::BankModel model = bh::ReadBankModel(whole.subspan(at));
        const bh::BankExtent extent = bh::MeasureExact(model);
        const bh::TableLocation table =
            bh::LocateTable(whole, model, static_cast<int64_t>(at), extent.ctlLength);
        // A located table lies wholly inside the image.
        if (table.evidence != bh::TableEvidence::Assumed &&
            (table.offset < 0 || table.offset + model.tblEnd > static_cast<int64_t>(size))) {
            __builtin_trap();
        }
    }
    return 0;
}
