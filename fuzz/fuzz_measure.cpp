// MeasureBank and every record reader over an arbitrary CtlImage; and the exact measure and the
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

    const bh::ByteView whole(data, size);
    int tries = 0;
    for (size_t at = 0; at + 1 < size && tries < 4; ++at) {
        if (data[at] != 0x42 || data[at + 1] != 0x31) continue;
        ++tries;
        const bh::BankModel model = bh::ReadBankModel(whole.subspan(at));
        const bh::BankExtent extent = bh::MeasureExact(model);
        const bh::TableLocation table =
            bh::LocateTable(whole, model, static_cast<int64_t>(at), extent.ctlLength);
        if (table.evidence != bh::TableEvidence::Assumed &&
            (table.offset < 0 || table.offset + model.tblEnd > static_cast<int64_t>(size))) {
            __builtin_trap();  // a located table lies inside the image
        }
    }
    return 0;
}
