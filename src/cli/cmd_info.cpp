#include "bank/extent.h"
#include "bank/listing.h"
#include "cli/cli.h"

namespace bh::cli {

int Info(const Args& args) {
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
        throw UsageError("info takes one control file");
    }
    if (exact) {
        ListExtent(rest[0], Out);
        return kExitOk;
    }
    Session session;
    ListControlFile(session, rest[0], Out);
    return kExitOk;
}

}  // namespace bh::cli
