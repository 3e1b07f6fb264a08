#include "cli/cli.h"
#include "rom/search.h"

namespace bh::cli {

int Search(const Args& args) {
    Args rest;
    for (const std::string& a : args) {
        if (a != "--sequences") rest.push_back(a);
    }
    if (rest.size() != args.size()) return SearchSequences(rest);
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-') {
        throw UsageError("search takes one ROM image");
    }
    Session session;
    SearchImage(session, args[0], Out);
    return kExitOk;
}

}  // namespace bh::cli
