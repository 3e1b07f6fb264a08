/*
 * Names the application's identity, then arranges temporary-file removal on signals.
 */
#include "main/process.h"

#include "common/file.h"
#include "main/identity.h"

namespace bh {

void SetUpWindowProcess() {
    SetUpApplicationIdentity();
    RemoveTemporariesOnSignals();
}

}  // namespace bh
