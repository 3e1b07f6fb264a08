#include "bank/records.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"
#include "common/path.h"

namespace bh::cli {

std::string IntoFolder(const std::string& folder, const std::string& name) {
    return bh::IntoFolder(folder, name);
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
