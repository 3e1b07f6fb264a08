#include "cli/cli.h"
#include "export/midi.h"

namespace bh::cli {

int Midi(const Parsed& args, Output& out) {
    const std::optional<std::string> folder = args.Value("out");
    if (folder && folder->empty()) throw UsageError("--out needs a folder");
    const std::string& sbk = args.operands[0];
    if (sbk.empty()) throw UsageError("takes one sequence bank");
    const int32_t skipped = WriteSequenceMidis(
        sbk, folder.value_or(""),
        {[&](const std::string& l) { out.Line(l); }, [&](const std::string& l) { out.Note(l); }});
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
