#include <cstdint>
#include <optional>
#include <set>

#include "bank/records.h"
#include "cli/cli.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh::cli {

namespace {

uint64_t LineIndex(const std::string& text) {
    const std::string refusal = "--line takes a 0-based found-bank line number, not '" + text + "'";
    if (text.empty() || text.size() > 18) throw UsageError(refusal);
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') throw UsageError(refusal);
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

struct RipPlan {
    std::set<uint64_t> lines;  // empty: every found-bank line
    std::optional<std::string> out;

    std::string Target(const std::string& defaultName) const {
        return out ? IntoFolder(*out, defaultName) : defaultName;
    }
};

// Rips the chosen banks of one searched image; what was written goes into entry["banks"].
void RipImage(const RipPlan& plan, const ImageSearch& image, Json& entry, Output& out) {
    // The search's conversion is the image's own byte order.
    const int32_t mode = image.byteOrder;
    // Like the window's selection, the chosen lines are ripped once each, in list order.
    for (std::size_t i = 0; i < image.banks.size(); ++i) {
        if (!plan.lines.empty() && plan.lines.count(i) == 0) continue;
        const FoundBank& bank = image.banks[i];
        Json& files = entry["banks"][i];
        const int32_t index = static_cast<int32_t>(i);
        const std::string ctl = plan.Target(RipFileName(index, image.path, "ctl"));
        CopyRomStretch(image.path, ctl, bank.Offset, bank.CtlLength, mode);
        files["ctl"] = ctl;
        out.Line(ctl);
        const std::string tbl = plan.Target(RipFileName(index, image.path, "tbl"));
        CopyRomStretch(image.path, tbl, WrapAdd(bank.Offset, bank.CtlLength), bank.TblLength, mode);
        files["tbl"] = tbl;
        out.Line(tbl);
    }
}

}  // namespace

int Rip(const Parsed& args, Output& out) {
    RipPlan plan;
    for (const std::string& line : args.Values("line")) plan.lines.insert(LineIndex(line));
    plan.out = args.Value("out");
    if (plan.out && plan.out->empty()) throw UsageError("--out needs a folder");

    // Every image is searched first, so that a line that some image does not have is refused
    // before anything is written.
    std::vector<ImageSearch> images;
    SearchImages(args.operands, [&](const ImageSearch& r) { images.push_back(r); });
    for (const ImageSearch& image : images) {
        if (image.error || image.banks.empty()) continue;
        for (uint64_t index : plan.lines) {
            if (index >= image.banks.size()) {
                throw UsageError("--line " + std::to_string(index) + " is not a found-bank line (" +
                                 std::to_string(image.banks.size()) + " found" +
                                 (images.size() > 1 ? " in " + image.path : "") + ")");
            }
        }
    }

    const bool named = images.size() > 1;
    int code = kExitOk;
    Json list = Json::array();
    for (const ImageSearch& image : images) {
        Json entry{{"path", image.path}, {"byteOrder", image.byteOrder}, {"banks", Json::array()}};
        for (std::size_t k = 0; k < image.banks.size(); ++k) {
            Json bank = FoundBankJson(image.banks[k], k);
            bank["ctl"] = nullptr;
            bank["tbl"] = nullptr;
            entry["banks"].push_back(std::move(bank));
        }
        try {
            if (image.error) std::rethrow_exception(image.error);
            if (image.banks.empty()) {
                out.Note((named ? image.path + ": " : "") + kNoBankFound);
            } else {
                RipImage(plan, image, entry, out);
            }
        } catch (const std::exception& e) {
            code = kExitFailed;
            out.Note(ErrorLine(e));
            entry["error"] = ErrorJson(e);
        }
        list.push_back(std::move(entry));
    }
    out.Doc()["images"] = std::move(list);
    return code;
}

}  // namespace bh::cli
