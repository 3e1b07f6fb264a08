#include "common/path.h"

#include <cctype>

#include "common/file.h"
#include "common/text.h"

namespace bh {
namespace {

bool Windows() {
    return PathSeparator() == '\\';
}

const char* Separators() {
    return Windows() ? "\\/:" : "/";
}

bool IsSeparator(char c) {
    return c == '/' || c == PathSeparator();
}

}  // namespace

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of(Separators());
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of(Separators());
    if (cut == std::string::npos) return {};
    // "C:\name" keeps its root's separator, as "/name" does.
    if (cut == 0 || (Windows() && cut == 2 && path[1] == ':')) return path.substr(0, cut + 1);
    if (Windows() && path[cut] == ':') return path.substr(0, cut + 1);
    return path.substr(0, cut);
}

std::string IntoFolder(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && !IsSeparator(path.back())) path += PathSeparator();
    return path + FileNameOf(name);
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    if (IsSeparator(path[0])) return path;
    if (Windows() && path.size() >= 2 && path[1] == ':') return path;
    std::string relative = path;
    while (relative.size() > 2 && relative[0] == '.' && IsSeparator(relative[1])) {
        relative.erase(0, 2);
    }
    std::string folder = CurrentDir();
    if (!folder.empty() && !IsSeparator(folder.back())) folder += PathSeparator();
    return folder + relative;
}

bool HasExtension(const std::string& path, const std::string& extension) {
    const std::string stem = StripExtension(path);
    if (stem.size() + 1 + extension.size() != path.size()) return false;
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const auto a = static_cast<unsigned char>(path[stem.size() + 1 + i]);
        const auto b = static_cast<unsigned char>(extension[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

}  // namespace bh
