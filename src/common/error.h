// Errors end a command at once; the window and the CLI catch them at the command's edge.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace bh {

// An error that ends the running command; what() is the message without the final ".".
// Where the failing operation knows the file, it carries its path. The message names no path:
// the window shows it as it is, and the CLI puts the path in front.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, std::string path = {})
        : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A failed file operation, carrying the system-independent code of the message table.
class IoError : public Error {
  public:
    explicit IoError(int code, std::string path = {});
    int code() const { return code_; }

  private:
    int code_;
};

// I/O codes with a message of their own; any other code is shown as "I/O-Fehler n".
namespace io {
constexpr int kFileNotFound = 2;
constexpr int kInvalidFileName = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kReadPastEof = 100;
constexpr int kDiskFull = 101;
}  // namespace io

std::string IoErrorMessage(int code);

// Refusals of the file layer that no system code stands for; they end a command like any Error.
namespace msg {
// An output would replace or overwrite a file that the command reads.
inline constexpr const char* kOutputIsInput = "Ausgabedatei ist eine Eingabedatei";
// A FIFO, a device or a socket where a file to read is expected.
inline constexpr const char* kNotARegularFile = "Keine reguläre Datei";
// A folder that a run would descend into is a symbolic link, which could lead anywhere.
inline constexpr const char* kFolderIsLink = "Ordner ist eine symbolische Verknüpfung";
// An output would replace a file that has other names too, which would go on holding the old
// bytes.
inline constexpr const char* kOutputHasLinks = "Ausgabedatei hat mehrere feste Verknüpfungen";
// A file read whole is larger than a file of its kind can be: the message of FileTooLarge.
inline constexpr const char* kFileTooLarge = "Datei ist zu groß";
// What a command would write is out of all proportion to its input (songs of a sequence bank
// that name the same bytes again and again): the message of OutputTooLarge.
inline constexpr const char* kOutputTooLarge = "Ausgabe ist zu groß";
// Entries of a sequence bank that together are far longer than the bank, so that they lie over
// one another and each would be decoded again: the message of EntriesOverlap.
inline constexpr const char* kEntriesOverlap = "Einträge der Sequenzbank überlappen zu stark";
}  // namespace msg

// msg::kFileTooLarge with the file's size and the most its kind may hold, both in bytes:
// "Datei ist zu groß (3221225472 Bytes, höchstens 8388608)".
std::string FileTooLarge(int64_t size, int64_t limit);
// msg::kOutputTooLarge with what the command would write at least and the most it may, in
// bytes: "Ausgabe ist zu groß (mindestens 25165824 Bytes, höchstens 19922944)".
std::string OutputTooLarge(uint64_t bytes, uint64_t limit);
// msg::kEntriesOverlap with the distinct entries' lengths added up and the bank's size, in bytes.
std::string EntriesOverlap(uint64_t entries, uint64_t bank);

[[noreturn]] void ThrowOutOfMemory();

// The text the error box shows: the message and a final ".".
std::string ErrorBoxText(const std::exception& e);

// The error box's title: the executable's file name without folder and without anything from
// its first "." on, every letter after the first in lower case.
std::string ErrorBoxTitle(const std::string& executablePath);

}  // namespace bh
