#include "cli/cli.h"
#include "common/error.h"
#include "rom/rip.h"
#include "rom/seq_search.h"

namespace bh::cli {

namespace {

void RefuseJson(const Output& out) {
    if (out.json()) throw UsageError("--sequences does not take --json");
}

}  // namespace

int SearchSequences(const std::vector<std::string>& images, bool named, Output& out) {
    RefuseJson(out);
    int code = kExitOk;
    for (const std::string& image : images) {
        const std::string prefix = named ? image + ": " : "";
        Session session;
        try {
            // Nothing found is no failure; stdout keeps to found-sequence lines for scripts.
            const int32_t found = SearchSequences(
                session, image, [&](const std::string& line) { out.Line(prefix + line); });
            if (found == 0) out.Note(prefix + kNoSeqBankFound);
        } catch (const Error& e) {
            out.Note(ErrorLine(e));
            code = kExitFailed;
        }
    }
    return code;
}

int RipSequences(const std::vector<std::string>& images, const std::set<uint64_t>& chosen,
                 const std::optional<std::string>& folder, Output& out) {
    RefuseJson(out);
    const bool named = images.size() > 1;
    struct Searched {
        int32_t byteOrder = 0;
        std::vector<std::string> lines;
        bool failed = false;
    };
    // Every image is searched before anything is written, so that a line one of them lacks is
    // a usage error with no file made.
    std::vector<Searched> searched(images.size());
    int code = kExitOk;
    for (std::size_t k = 0; k < images.size(); ++k) {
        Session session;
        try {
            SearchSequences(session, images[k],
                            [&](const std::string& line) { searched[k].lines.push_back(line); });
        } catch (const Error& e) {
            out.Note(ErrorLine(e));
            searched[k].failed = true;
            code = kExitFailed;
        }
        searched[k].byteOrder = session.ByteOrderMode;
        const std::size_t count = searched[k].lines.size();
        for (uint64_t index : chosen) {
            if (searched[k].failed || count == 0 || index < count) continue;
            throw UsageError("--line " + std::to_string(index) + " is not a found-sequence line (" +
                             std::to_string(count) + " found" + (named ? " in " + images[k] : "") +
                             ")");
        }
    }
    for (std::size_t k = 0; k < images.size(); ++k) {
        const Searched& s = searched[k];
        if (s.failed) continue;
        if (s.lines.empty()) {
            out.Note((named ? images[k] + ": " : "") + kNoSeqBankFound);
            continue;
        }
        try {
            for (std::size_t i = 0; i < s.lines.size(); ++i) {
                if (!chosen.empty() && chosen.count(i) == 0) continue;
                const FoundSeqBank bank = ReadFoundSeqLine(s.lines[i]);
                const auto number = static_cast<int32_t>(static_cast<uint32_t>(i));
                std::string sbk = RipFileName(number, images[k], "sbk");
                if (folder) sbk = IntoFolder(*folder, sbk);
                CopyRomStretch(images[k], sbk, bank.Offset, bank.Length, s.byteOrder);
                out.Line(sbk);
            }
        } catch (const Error& e) {
            out.Note(ErrorLine(e));
            code = kExitFailed;
        }
    }
    return code;
}

}  // namespace bh::cli
