// The process-wide state that the commands share: the window owns one Session, the CLI makes
// one per run, tests make a fresh one per case.
#pragma once

#include <cstdint>
#include <string>

#include "bank/records.h"
#include "common/file.h"

namespace bh {

struct Session {
    CtlBytes CtlImage{};
    Records current;

    CtlView Image() const { return CtlView(CtlImage); }
};

// Loads the first 64000 bytes of a control file into CtlImage and starts every current record
// from zero, so that nothing of an earlier file shows through a short one. Returns the file's
// id, so that a command can keep its outputs off it.
FileId LoadControlFile(Session& session, const std::string& path);

}  // namespace bh
