#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "bank/records.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"
#include "common/text.h"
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
    std::optional<int64_t> tableAt;  // for the one line chosen

    std::string Target(const std::string& defaultName) const {
        return out ? IntoFolder(*out, defaultName) : defaultName;
    }
};

// Writes found-bank line index of the image as its two files, and names them in the bank's
// entry (when there is one).
void RipBank(const RipPlan& plan, const std::string& image, int32_t byteOrder, uint64_t index,
             const FoundBank& bank, Output& out, Json* entry) {
    // RipFileName takes the index modulo 2^32 as the window's does; all its digits are shown.
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(index));
    const std::string ctl = plan.Target(RipFileName(number, image, "ctl"));
    const std::string tbl = plan.Target(RipFileName(number, image, "tbl"));
    // A table placed where it cannot be copied whole leaves no control file without its table.
    CheckBankStretches(image, bank);
    // Both names are checked before either is written, so that a table name that leads to the
    // image leaves no control file of the pair behind.
    if (const std::optional<FileId> source = IdOf(image)) {
        RefuseInput(ctl, std::span(&*source, 1));
        RefuseInput(tbl, std::span(&*source, 1));
    }
    CopyRomStretch(image, ctl, bank.Offset, bank.CtlLength, byteOrder);
    out.Line(ctl);
    if (entry != nullptr) (*entry)["ctl"] = ctl;
    CopyRomStretch(image, tbl, TableOffset(bank), bank.TblLength, byteOrder);
    out.Line(tbl);
    if (entry != nullptr) (*entry)["tbl"] = tbl;
}

// What one image left for the rip after its search: the lines chosen with --line and how the
// search ended.
struct Searched {
    uint64_t count = 0;
    int32_t byteOrder = 0;
    std::vector<std::pair<uint64_t, FoundBank>> chosen;
    std::exception_ptr error;
};

// Two images whose files would take the same names (one stem, in one folder) would overwrite
// each other's banks: the run is refused before either is searched.
void RefuseCollidingImages(const RipPlan& plan, const std::vector<std::string>& images) {
    std::map<std::string, std::string> seen;  // the files' common name, less "[NN].ext"
    for (const std::string& image : images) {
        const std::string stem = plan.Target(StripExtension(image));
        const auto [it, added] = seen.emplace(stem, image);
        if (!added) {
            throw Error(ImagesCollide(it->second, image, stem + "[NN].*"));
        }
    }
}

int64_t TableAtOption(const std::string& text) {
    const std::optional<uint64_t> value = ParseOffsetText(text);
    if (!value) {
        throw UsageError("--table-at takes an offset ($HEX, 0xHEX or decimal), not '" + text + "'");
    }
    return static_cast<int64_t>(*value);
}

}  // namespace

int Rip(const Parsed& args, Output& out) {
    RipPlan plan;
    for (const std::string& line : args.Values("line")) plan.lines.insert(LineIndex(line));
    plan.out = args.Value("out");
    if (plan.out && plan.out->empty()) throw UsageError("--out needs a folder");
    const bool exact = ExactMeasure(args);
    if (const std::optional<std::string> at = args.Value("table-at")) {
        if (args.Has("sequences")) throw UsageError("--sequences does not take --table-at");
        if (plan.lines.size() != 1 || args.Values("line").size() != 1) {
            throw UsageError("--table-at needs exactly one --line");
        }
        if (args.operands.size() != 1) throw UsageError("--table-at takes one image");
        plan.tableAt = TableAtOption(*at);
    }
    RefuseCollidingImages(plan, args.operands);
    if (args.Has("sequences")) return RipSequences(args.operands, plan.lines, plan.out, out);

    const std::vector<std::string>& images = args.operands;
    const bool named = images.size() > 1;
    int code = kExitOk;
    Json list = Json::array();
    auto entry = [&](std::size_t k) -> Json* {
        if (!out.json()) return nullptr;
        while (list.size() <= k) list.push_back(ImageJson(images[list.size()]));
        return &list[k];
    };
    auto bankEntry = [&](std::size_t k, uint64_t index) -> Json* {
        Json* e = entry(k);
        return e == nullptr ? nullptr : &(*e)["banks"][static_cast<std::size_t>(index)];
    };
    // An image's end: its error, or the note that it holds no bank.
    auto finish = [&](std::size_t k, uint64_t count, std::exception_ptr error) {
        if (error) {
            code = kExitFailed;
            ReportError(error, out, entry(k));
        } else if (count == 0) {
            out.Note((named ? images[k] + ": " : "") + kNoBankFound);
        }
    };

    // Without --line every bank is ripped as soon as the search finds it, so that memory stays
    // flat however many banks an image holds. Chosen lines are kept until every image has been
    // searched, so that a line that one of them lacks is a usage error before anything is
    // written.
    std::vector<Searched> searched(images.size());
    SearchImages(images,
                 {[&](std::size_t k, int32_t byteOrder, const FoundBank& bank) {
                      Searched& s = searched[k];
                      const uint64_t index = s.count++;
                      FoundBank b = bank;
                      if (plan.tableAt && plan.lines.count(index) != 0) {
                          b.HasTableAt = true;
                          b.TableAt = *plan.tableAt;
                          b.TableSet = true;
                          b.TableAssumed = false;
                          b.TableReason.clear();
                      }
                      if (Json* e = entry(k)) {
                          Json j = FoundBankJson(b, static_cast<std::size_t>(index));
                          j["ctl"] = nullptr;
                          j["tbl"] = nullptr;
                          (*e)["banks"].push_back(std::move(j));
                      }
                      if (plan.lines.empty()) {
                          RipBank(plan, images[k], byteOrder, index, b, out, bankEntry(k, index));
                      } else if (plan.lines.count(index) != 0) {
                          s.chosen.emplace_back(index, b);
                      }
                  },
                  [&](std::size_t k, int32_t byteOrder, std::exception_ptr error) {
                      Searched& s = searched[k];
                      s.byteOrder = byteOrder;
                      if (Json* e = entry(k)) (*e)["byteOrder"] = byteOrder;
                      if (plan.lines.empty()) {
                          finish(k, s.count, error);
                      } else {
                          s.error = error;
                      }
                  }},
                 exact);

    if (!plan.lines.empty()) {
        for (std::size_t k = 0; k < images.size(); ++k) {
            const Searched& s = searched[k];
            if (s.error || s.count == 0) continue;
            for (uint64_t index : plan.lines) {
                if (index >= s.count) {
                    throw UsageError("--line " + std::to_string(index) +
                                     " is not a found-bank line (" + std::to_string(s.count) +
                                     " found" + (named ? " in " + images[k] : "") + ")");
                }
            }
        }
        // Like the window's selection, the chosen lines are ripped once each, in list order.
        for (std::size_t k = 0; k < images.size(); ++k) {
            Searched& s = searched[k];
            // A search that failed gave an incomplete list: nothing of it is ripped.
            if (!s.error) {
                try {
                    for (const auto& [index, bank] : s.chosen) {
                        RipBank(plan, images[k], s.byteOrder, index, bank, out,
                                bankEntry(k, index));
                    }
                } catch (...) {
                    s.error = std::current_exception();
                }
            }
            finish(k, s.count, s.error);
        }
    }
    out.Doc()["images"] = std::move(list);
    return code;
}

}  // namespace bh::cli
