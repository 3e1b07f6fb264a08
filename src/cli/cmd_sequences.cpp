#include "cli/cli.h"
#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh::cli {

int SearchSequences(const Parsed& args, Output& out) {
    const bool several = args.operands.size() > 1;
    for (const std::string& image : args.operands) {
        const std::string prefix = several ? image + ": " : "";
        Session session;
        // Nothing found is no failure; stdout keeps to found-sequence lines for scripts.
        const int32_t found = SearchSequences(
            session, image, [&](const std::string& line) { out.Line(prefix + line); });
        if (found == 0) out.Note(prefix + kNoSeqBankFound);
    }
    return kExitOk;
}

int RipSequences(const std::string& image, const std::set<uint64_t>& chosen,
                 const std::optional<std::string>& folder, Output& out) {
    Session session;
    std::vector<std::string> lines;
    SearchSequences(session, image, [&](const std::string& line) { lines.push_back(line); });
    if (lines.empty()) {
        out.Note(kNoSeqBankFound);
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
        const auto number = static_cast<int32_t>(static_cast<uint32_t>(i));
        std::string sbk = RipFileName(number, image, "sbk");
        if (folder) sbk = IntoFolder(*folder, sbk);
        CopyRomStretch(image, sbk, bank.Offset, bank.Length, session.ByteOrderMode);
        out.Line(sbk);
    }
    return kExitOk;
}

}  // namespace bh::cli
