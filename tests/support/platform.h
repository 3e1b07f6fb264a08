// What the tests need to know about the system they run on: the codes the two systems give for
// the same failure where they differ, and UTF-8 text for std::filesystem's paths, whose narrow
// strings are in the ANSI code page on Windows.
#pragma once

#include <filesystem>
#include <string>

namespace bh::test {

#ifdef _WIN32
constexpr bool kWindows = true;
constexpr char kSeparator = '\\';
// Windows refuses to open a directory as a file: ERROR_ACCESS_DENIED.
constexpr int kDirectoryAsFileCode = 5;
constexpr int kNegativeSeekCode = 131;  // ERROR_NEGATIVE_SEEK
#else
constexpr bool kWindows = false;
constexpr char kSeparator = '/';
constexpr int kDirectoryAsFileCode = 21;  // EISDIR
constexpr int kNegativeSeekCode = 22;     // EINVAL
#endif

inline std::filesystem::path FsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string PathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace bh::test
