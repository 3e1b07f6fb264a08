#include "bank/extent.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "common/error.h"
#include "common/file.h"

namespace bh {

BankExtent MeasureExact(const BankModel& model) {
    return {RoundUp8(model.ctlEnd), RoundUp8(model.tblEnd)};
}

namespace {

std::string Length(int64_t n) {
    // Appended piece by piece: GCC 12 sees a false overlap in the chain of operator+ at -O3.
    std::string text = "$";
    text += Hex(static_cast<uint32_t>(n), 8);
    text += " (";
    text += Dec(n);
    text += " bytes)";
    return text;
}

}  // namespace

void ListExtent(const std::string& path, const LineSink& addLine) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path, WholeFile::Control);
    const BankModel model = ReadBankModel(bytes);
    const BankExtent extent = MeasureExact(model);
    addLine("Ctl length  : " + Length(extent.ctlLength));
    addLine("Tbl length  : " + Length(extent.tblLength));
    const auto fileLength = static_cast<int64_t>(bytes.size());
    addLine("File length : " + Length(fileLength));
    // A rip measured with fixed amounts per record runs on past the bank's last record; one cut
    // short loses the records named below.
    if (fileLength > extent.ctlLength) {
        addLine("The file holds " + Dec(fileLength - extent.ctlLength) +
                " bytes past its last record");
    } else if (fileLength < extent.ctlLength) {
        addLine("The file ends " + Dec(extent.ctlLength - fileLength) +
                " bytes short of its padded length");
    }
    addLine("Banks : " + Dec(static_cast<int64_t>(model.banks.size())) +
            "  Instruments : " + Dec(static_cast<int64_t>(model.instruments.size())) +
            "  Sounds : " + Dec(static_cast<int64_t>(model.sounds.size())) +
            "  Wave tables : " + Dec(static_cast<int64_t>(model.waves.size())));
    for (const ModelProblem& p : model.problems) {
        if (p.kind == RecordKind::BankFile) {
            addLine("Not followed : the BankFile header runs past the end of the file");
            continue;
        }
        addLine(std::string("Not followed : ") + KindName(p.kind) + " at $" +
                Hex(static_cast<uint32_t>(p.offset), 8) + " from " + p.where +
                " (outside the file)");
    }
    if (model.problems.empty()) addLine("Every reference lies inside the file");
}

}  // namespace bh
