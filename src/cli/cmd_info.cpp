#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "bank/extent.h"
#include "bank/listing.h"
#include "bank/model.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"

namespace bh::cli {

int Info(const Parsed& args, Output& out) {
    const std::string& path = args.operands[0];
    WarnUnlessBankFile(path, out);
    if (out.json()) {
        out.Doc()["path"] = path;
        const BankModel model = ReadBankModel(ReadWholeFile(path, WholeFile::Control));
        if (args.Has("exact")) {
            const BankExtent extent = MeasureExact(model);
            out.Doc()["extent"] = {{"ctlLength", extent.ctlLength},
                                   {"tblLength", extent.tblLength}};
        }
        out.Doc()["model"] = BankModelJson(model);
        return kExitOk;
    }
    if (args.Has("exact")) {
        ListExtent(path, [&](const std::string& line) { out.Line(line); });
        return kExitOk;
    }
    Session session;
    ListControlFile(session, path, [&](const std::string& line) { out.Line(line); });
    return kExitOk;
}

}  // namespace bh::cli
