#include <cstdint>
#include <set>
#include <utility>

#include "bank/records.h"
#include "cli/cli.h"
#include "common/file.h"
#include "rom/rip.h"
#include "rom/search.h"

namespace bh::cli {

namespace {

struct RipArgs {
    std::string image;
    std::set<uint64_t> lines;  // empty: every found-bank line
    bool haveOut = false;
    std::string out;
};

uint64_t LineIndex(const std::string& text) {
    if (text.empty() || text.size() > 18) {
        throw UsageError("--line takes a 0-based found-bank line number, not '" + text + "'");
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            throw UsageError("--line takes a 0-based found-bank line number, not '" + text + "'");
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

RipArgs Parse(const Args& args) {
    RipArgs r;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--line" || a == "--out") {
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            const std::string& value = args[++i];
            if (a == "--line") {
                r.lines.insert(LineIndex(value));
            } else {
                if (r.haveOut) throw UsageError("--out may be given once");
                if (value.empty()) throw UsageError("--out needs a directory");
                r.haveOut = true;
                r.out = value;
            }
        } else if (!a.empty() && a[0] != '-' && r.image.empty()) {
            r.image = a;
        } else {
            throw UsageError("rip takes one ROM image, --line N and --out DIR; unexpected '" + a +
                             "'");
        }
    }
    if (r.image.empty()) throw UsageError("rip takes one ROM image");
    return r;
}

// The default name's last part, after the last folder separator the system knows.
std::string FileNamePart(const std::string& path) {
    std::string separators = "/";
    if (PathSeparator() == '\\') separators = "\\/:";
    std::size_t cut = path.find_last_of(separators);
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string Target(const RipArgs& r, const std::string& defaultName) {
    if (!r.haveOut) return defaultName;
    std::string dir = r.out;
    if (dir.back() != '/' && dir.back() != PathSeparator()) dir += PathSeparator();
    return dir + FileNamePart(defaultName);
}

void RipLine(const RipArgs& r, const Session& session, uint64_t index, const std::string& line) {
    FoundBank bank = ReadFoundBankLine(line);
    // RipFileName takes the index modulo 2^32 as the window's does; all its digits are shown.
    const auto number = static_cast<int32_t>(static_cast<uint32_t>(index));
    std::string ctl = Target(r, RipFileName(number, r.image, "ctl"));
    CopyRomStretch(r.image, ctl, bank.Offset, bank.CtlLength, session.ByteOrderMode);
    Out(ctl);
    std::string tbl = Target(r, RipFileName(number, r.image, "tbl"));
    CopyRomStretch(r.image, tbl, bank.Offset + bank.CtlLength, bank.TblLength,
                   session.ByteOrderMode);
    Out(tbl);
}

}  // namespace

int Rip(const Args& args) {
    RipArgs r = Parse(args);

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
            RipLine(r, session, index, line);
        } else if (r.lines.count(index) != 0) {
            chosen.emplace_back(index, line);
        }
    });
    if (found == 0) {
        Err(kNoBankFound);
        return kExitOk;
    }
    for (uint64_t index : r.lines) {
        if (index >= count) {
            throw UsageError("--line " + std::to_string(index) + " is not a found-bank line (" +
                             std::to_string(count) + " found)");
        }
    }
    // Like the window's selection, the chosen lines are ripped once each, in list order.
    for (const auto& [index, line] : chosen) RipLine(r, session, index, line);
    return kExitOk;
}

}  // namespace bh::cli
