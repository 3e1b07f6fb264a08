#include <cstdint>
#include <optional>
#include <set>
#include <utility>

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

void RipLine(const RipArgs& r, const Session& session, uint64_t index, const std::string& line,
             Output& out) {
    FoundBank bank = ReadFoundBankLine(line);
    // RipFileName takes the index modulo 2^32 as the window's does; all its digits are shown.
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(index));
    std::string ctl = Target(r, RipFileName(number, r.image, "ctl"));
    CopyRomStretch(r.image, ctl, bank.Offset, bank.CtlLength, session.ByteOrderMode);
    out.Line(ctl);
    std::string tbl = Target(r, RipFileName(number, r.image, "tbl"));
    CopyRomStretch(r.image, tbl, bank.Offset + bank.CtlLength, bank.TblLength,
                   session.ByteOrderMode);
    out.Line(tbl);
}

}  // namespace

int Rip(const Parsed& args, Output& out) {
    RipArgs r;
    r.image = args.operands[0];
    for (const std::string& line : args.Values("line")) r.lines.insert(LineIndex(line));
    r.out = args.Value("out");
    if (r.out && r.out->empty()) throw UsageError("--out needs a folder");
    if (args.Has("sequences")) return RipSequences(r.image, r.lines, r.out, out);

    // Every line is ripped as soon as the search finds it, so that memory stays flat however
    // many banks an image holds; chosen lines are kept until the search has counted them all,
    // so that a line number past the end is a usage error before anything is written.
    Session session;
    uint64_t count = 0;
    std::vector<std::pair<uint64_t, std::string>> chosen;
    int32_t found = SearchImage(session, r.image, [&](const std::string& line) {
        if (line == kNoBankFound) return;
        const uint64_t index = count++;
        if (r.lines.empty()) {
            RipLine(r, session, index, line, out);
        } else if (r.lines.count(index) != 0) {
            chosen.emplace_back(index, line);
        }
    });
    if (found == 0) {
        out.Note(kNoBankFound);
        return kExitOk;
    }
    for (uint64_t index : r.lines) {
        if (index >= count) {
            throw UsageError("--line " + std::to_string(index) + " is not a found-bank line (" +
                             std::to_string(count) + " found)");
        }
    }
    // Like the window's selection, the chosen lines are ripped once each, in list order.
    for (const auto& [index, line] : chosen) RipLine(r, session, index, line, out);
    return kExitOk;
}

}  // namespace bh::cli
