#include "cli/cli.h"

namespace bh::cli {

int Info(const Parsed& args, Output& out) {
    const std::string& path = args.operands[0];
    const std::unique_ptr<InfoReport> report = MakeInfoReport(out);
    report->WarnUnlessBankFile(path);
    report->Show(path, args.Has("exact"));
    return kExitOk;
}

}  // namespace bh::cli
