#include "cli/cli.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh::cli {

int Search(const Parsed& args, Output& out) {
    Session session;
    const auto search = args.Has("exact") ? SearchImageExact : SearchImage;
    search(session, args.operands[0], [&](const std::string& line) { out.Line(line); });
    return kExitOk;
}

}  // namespace bh::cli
