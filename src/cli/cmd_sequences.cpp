#include "cli/cli.h"
#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh::cli {

int SearchSequences(const Args& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        throw UsageError("search --sequences takes one ROM image");
    }
    Session session;
    // Nothing found is no failure; stdout keeps to found-sequence lines for scripts.
    if (SearchSequences(session, args[0], Out) == 0) Err(kNoSeqBankFound);
    return kExitOk;
}

int RipSequences(const std::string& image, const std::set<uint64_t>& chosen,
                 const std::function<std::string(const std::string&)>& target) {
    Session session;
    std::vector<std::string> lines;
    SearchSequences(session, image, [&](const std::string& line) { lines.push_back(line); });
    if (lines.empty()) {
        Err(kNoSeqBankFound);
        return kExitOk;
    }
    for (uint64_t index : chosen) {
        if (index >= lines.size()) {
            throw UsageError("--line " + std::to_string(index) + " is not a found-sequence line (" +
                             std::to_string(lines.size()) + " found)");
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!chosen.empty() && chosen.count(i) == 0) continue;
        const FoundSeqBank bank = ReadFoundSeqLine(lines[i]);
        const std::string sbk = target(RipFileName(static_cast<int32_t>(i), image, "sbk"));
        CopyRomStretch(image, sbk, bank.Offset, bank.Length, session.ByteOrderMode);
        Out(sbk);
    }
    return kExitOk;
}

}  // namespace bh::cli
