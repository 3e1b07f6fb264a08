#include <cstdint>
#include <optional>
#include <set>

#include "bank/records.h"
#include "cli/cli.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh::cli {

namespace {

struct RipArgs {
    std::string image;
    std::set<uint64_t> lines;  // empty: every found-bank line
    std::optional<std::string> out;
};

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

std::string Target(const RipArgs& r, const std::string& defaultName) {
    return r.out ? IntoFolder(*r.out, defaultName) : defaultName;
}

}  // namespace

int Rip(const Parsed& args, Output& out) {
    RipArgs r;
    r.image = args.operands[0];
    for (const std::string& line : args.Values("line")) r.lines.insert(LineIndex(line));
    r.out = args.Value("out");
    if (r.out && r.out->empty()) throw UsageError("--out needs a folder");

    Session session;
    std::vector<std::string> lines;
    int32_t found =
        SearchImage(session, r.image, [&](const std::string& line) { lines.push_back(line); });
    if (found == 0) {
        out.Note(kNoBankFound);
        return kExitOk;
    }
    for (uint64_t index : r.lines) {
        if (index >= lines.size()) {
            throw UsageError("--line " + std::to_string(index) + " is not a found-bank line (" +
                             std::to_string(lines.size()) + " found)");
        }
    }

    // Like the window's selection, the chosen lines are ripped once each, in list order.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!r.lines.empty() && r.lines.count(i) == 0) continue;
        FoundBank bank = ReadFoundBankLine(lines[i]);
        const int32_t index = static_cast<int32_t>(i);
        std::string ctl = Target(r, RipFileName(index, r.image, "ctl"));
        CopyRomStretch(r.image, ctl, bank.Offset, bank.CtlLength, session.ByteOrderMode);
        out.Line(ctl);
        std::string tbl = Target(r, RipFileName(index, r.image, "tbl"));
        CopyRomStretch(r.image, tbl, WrapAdd(bank.Offset, bank.CtlLength), bank.TblLength,
                       session.ByteOrderMode);
        out.Line(tbl);
    }
    return kExitOk;
}

}  // namespace bh::cli
