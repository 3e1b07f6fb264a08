#include "common/error.h"

#include <cctype>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/text.h"

namespace bh {

std::string IoErrorMessage(int code) {
    switch (code) {
        case io::kFileNotFound:
            return msg::kFileNotFound;
        case io::kInvalidFileName:
            return msg::kInvalidFileName;
        case io::kTooManyOpenFiles:
            return msg::kTooManyOpenFiles;
        case io::kAccessDenied:
            return msg::kAccessDenied;
        case io::kReadPastEof:
            return msg::kReadPastEof;
        case io::kDiskFull:
            return msg::kDiskFull;
        default:
            return Fill(msg::kIoError, code);
    }
}

IoError::IoError(int code, std::string path)
    : Error(IoErrorMessage(code), std::move(path)), code_(code) {}

std::string Fill(const char* message, const std::string& value) {
    std::string text = message;
    for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
        if (at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 'd')) {
            return text.replace(at, 2, value);
        }
    }
    return text;
}

std::string Fill(const char* message, int64_t value) {
    return Fill(message, std::to_string(value));
}

std::string NotAnInteger(const std::string& text) {
    return Fill(msg::kNotAnInteger, text);
}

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

std::string StretchPastImage(bool table, uint64_t at, int64_t length, int64_t size) {
    return std::string(table ? msg::kTablePastImage : msg::kControlPastImage) + " ($" + Hex(at, 8) +
           ", " + std::to_string(length) + " Bytes, das Abbild " + std::to_string(size) + " Bytes)";
}

std::string NoSuchSong(int64_t song, int64_t count) {
    return std::string(msg::kNoSuchSong) + " (Lied " + std::to_string(song) + ", sie hat " +
           std::to_string(count) + ")";
}

std::string NoSuchBankLine(int64_t line, int64_t count) {
    return std::string(msg::kNoSuchBankLine) + " (Zeile " + std::to_string(line) + ", es hat " +
           std::to_string(count) + ")";
}

std::string ImagesCollide(const std::string& first, const std::string& second,
                          const std::string& names) {
    return std::string(msg::kImagesCollide) + " ('" + first + "' und '" + second + "': " + names +
           "; nichts geschrieben)";
}

void ThrowOutOfMemory() {
    throw Error(msg::kOutOfMemory);
}

std::string ErrorText(const std::exception& e) {
    // A block larger than a container can hold is as much out of memory as one the heap refused.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr ||
        dynamic_cast<const std::length_error*>(&e) != nullptr) {
        return std::string(msg::kOutOfMemory) + ".";
    }
    return std::string(e.what()) + ".";
}

std::string ErrorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorText(e);
    } catch (...) {
        return std::string(msg::kUnknownError) + ".";
    }
}

std::string ErrorPath(const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    return error != nullptr ? error->path() : std::string();
}

std::string ErrorPath(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorPath(e);
    } catch (...) {
        return {};
    }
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
