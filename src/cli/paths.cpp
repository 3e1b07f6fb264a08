#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"

namespace bh::cli {

std::string IntoFolder(const std::string& folder, const std::string& name) {
    return bh::IntoFolder(folder, name);
}

}  // namespace bh::cli
