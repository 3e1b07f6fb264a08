#include "bank/records.h"
#include "cli/cli.h"
#include "common/error.h"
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

void WarnUnlessBankFile(const std::string& path, Output& out) {
    uint8_t head[2] = {};
    int32_t got = 0;
    try {
        File file = File::OpenRead(path);
        got = file.Read(head, 2);
        file.Close();
    } catch (const Error&) {
        return;  // the command itself says what is wrong with the file
    }
    if (!IsBankFile(std::span<const uint8_t>(head, static_cast<std::size_t>(got)))) {
        out.Note("bankhaul-cli: " + path + ": " + kNotBankFileWarning);
    }
}

}  // namespace bh::cli
