#include "cli/cli.h"
#include "rom/exact.h"
#include "rom/search.h"

namespace bh::cli {

int Search(const Args& args) {
    Args rest;
    bool exact = false;
    for (const std::string& a : args) {
        if (a == "--exact") {
            exact = true;
        } else {
            rest.push_back(a);
        }
    }
    if (rest.size() != 1 || rest[0].empty() || rest[0][0] == '-') {
        throw UsageError("search takes one ROM image");
    }
    Session session;
    if (exact) {
        SearchImageExact(session, rest[0], Out);
    } else {
        SearchImage(session, rest[0], Out);
    }
    return kExitOk;
}

}  // namespace bh::cli
