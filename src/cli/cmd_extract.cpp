#include "cli/cli.h"

namespace bh::cli {

int Extract(const Args&) {
    throw UsageError("extract is not available yet");
}

}  // namespace bh::cli
