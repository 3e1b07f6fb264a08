#include "cli/cli.h"

namespace bh::cli {

int Info(const Args&) {
    throw UsageError("info is not available yet");
}

}  // namespace bh::cli
