#include "bank/listing.h"
#include "cli/cli.h"

namespace bh::cli {

int Info(const Parsed& args, Output& out) {
    Session session;
    ListControlFile(session, args.operands[0], [&](const std::string& line) { out.Line(line); });
    return kExitOk;
}

}  // namespace bh::cli
