#include "common/error.h"

#include <cctype>
#include <utility>

namespace bh {

std::string IoErrorMessage(int code) {
    switch (code) {
        case io::kFileNotFound:
            return "Datei nicht gefunden";
        case io::kInvalidFileName:
            return "Ungültiger Dateiname";
        case io::kTooManyOpenFiles:
            return "Zu viele Dateien geöffnet";
        case io::kAccessDenied:
            return "Dateizugriff verweigert";
        case io::kReadPastEof:
            return "Lesen nach Dateiende (EOF)";
        case io::kDiskFull:
            return "Kapazität der Diskette/Festplatte erschöpft";
        default:
            return "I/O-Fehler " + std::to_string(code);
    }
}

IoError::IoError(int code, std::string path)
    : Error(IoErrorMessage(code), std::move(path)), code_(code) {}

std::string FileTooLarge(int64_t size, int64_t limit) {
    return std::string(msg::kFileTooLarge) + " (" + std::to_string(size) + " Bytes, höchstens " +
           std::to_string(limit) + ")";
}

std::string OutputTooLarge(uint64_t bytes, uint64_t limit) {
    return std::string(msg::kOutputTooLarge) + " (mindestens " + std::to_string(bytes) +
           " Bytes, höchstens " + std::to_string(limit) + ")";
}

std::string EntriesOverlap(uint64_t entries, uint64_t bank) {
    return std::string(msg::kEntriesOverlap) + " (zusammen " + std::to_string(entries) +
           " Bytes, die Bank " + std::to_string(bank) + ")";
}

void ThrowOutOfMemory() {
    throw Error("Speicher reicht nicht aus");
}

std::string ErrorBoxText(const std::exception& e) {
    return std::string(e.what()) + ".";
}

std::string ErrorBoxTitle(const std::string& executablePath) {
    std::string name = executablePath;
    std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    for (std::size_t i = 1; i < name.size(); ++i) {
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    }
    return name;
}

}  // namespace bh
