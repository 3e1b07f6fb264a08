#include "export/replace_file.h"

#include <filesystem>
#include <system_error>

#include "common/error.h"

namespace bh {
namespace {

// The core's paths are UTF-8, which a narrow path is not on every system.
std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

void WriteReplacing(const std::string& path, const std::function<void(const std::string&)>& write) {
    const std::string temp = path + ".part";
    try {
        write(temp);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(FsPath(temp), ignored);
        throw;
    }
    std::error_code ec;
    std::filesystem::rename(FsPath(temp), FsPath(path), ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(FsPath(temp), ignored);
        throw IoError(ec.value());
    }
}

}  // namespace bh
