#include "cli/cli.h"

namespace bh::cli {

int Rip(const Args&) {
    throw UsageError("rip is not available yet");
}

}  // namespace bh::cli
