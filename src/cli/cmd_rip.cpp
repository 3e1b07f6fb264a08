#include <cstdint>
#include <set>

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
    bool sequences = false;  // sequence banks (.sbk) in place of sound banks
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
        if (a == "--sequences") {
            r.sequences = true;
        } else if (a == "--line" || a == "--out") {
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
            throw UsageError(
                "rip takes one ROM image, --sequences, --line N and --out DIR; unexpected '" + a +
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

}  // namespace

int Rip(const Args& args) {
    RipArgs r = Parse(args);
    if (r.sequences) {
        return RipSequences(r.image, r.lines,
                            [&](const std::string& name) { return Target(r, name); });
    }

    Session session;
    std::vector<std::string> lines;
    int32_t found =
        SearchImage(session, r.image, [&](const std::string& line) { lines.push_back(line); });
    if (found == 0) {
        Err(kNoBankFound);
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
        Out(ctl);
        std::string tbl = Target(r, RipFileName(index, r.image, "tbl"));
        CopyRomStretch(r.image, tbl, WrapAdd(bank.Offset, bank.CtlLength), bank.TblLength,
                       session.ByteOrderMode);
        Out(tbl);
    }
    return kExitOk;
}

}  // namespace bh::cli
