#include "cli/cli.h"
#include "rom/search.h"

namespace bh::cli {

int Search(const Parsed& args, Output& out) {
    if (args.Has("sequences")) return SearchSequences(args, out);
    Session session;
    SearchImage(session, args.operands[0], [&](const std::string& line) { out.Line(line); });
    return kExitOk;
}

}  // namespace bh::cli
