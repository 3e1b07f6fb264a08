#include "cli/cli.h"
#include "export/midi.h"

namespace bh::cli {

int Midi(const Args& args) {
    std::string sbk;
    std::string out;
    bool haveOut = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out") {
            if (i + 1 >= args.size()) throw UsageError("--out needs a value");
            if (haveOut) throw UsageError("--out may be given once");
            out = args[++i];
            if (out.empty()) throw UsageError("--out needs a directory");
            haveOut = true;
        } else if (!a.empty() && a[0] != '-' && sbk.empty()) {
            sbk = a;
        } else {
            throw UsageError("midi takes one sequence bank and --out DIR; unexpected '" + a + "'");
        }
    }
    if (sbk.empty()) throw UsageError("midi takes one sequence bank");
    const int32_t skipped = WriteSequenceMidis(sbk, out, {Out, Err});
    return skipped > 0 ? kExitFailed : kExitOk;
}

}  // namespace bh::cli
