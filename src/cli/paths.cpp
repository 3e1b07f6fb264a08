#include "cli/cli.h"
#include "common/file.h"

namespace bh::cli {

// The name's last part, after the last folder separator the system knows.
std::string IntoFolder(const std::string& folder, const std::string& name) {
    std::string separators = "/";
    if (PathSeparator() == '\\') separators = "\\/:";
    const std::size_t cut = name.find_last_of(separators);
    std::string dir = folder;
    if (dir.back() != '/' && dir.back() != PathSeparator()) dir += PathSeparator();
    return dir + (cut == std::string::npos ? name : name.substr(cut + 1));
}

}  // namespace bh::cli
