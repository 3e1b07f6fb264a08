#include "bank/listing.h"
#include "cli/cli.h"

namespace bh::cli {

int Info(const Args& args) {
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        throw UsageError("info takes one control file");
    }
    Session session;
    ListControlFile(session, args[0], Out);
    return kExitOk;
}

}  // namespace bh::cli
