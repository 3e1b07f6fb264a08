// Errors end a command at once; the window and the CLI catch them at the command's edge.
#pragma once

#include <cstdint>
#include <exception>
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

// Every message an error can carry, in one list, each without the final "." that ErrorText
// adds. The first group is the window's own, word for word; the rest are this program's, in the
// same language and form: a short sentence, its figures in brackets behind it.
namespace msg {
inline constexpr const char* kFileNotFound = "Datei nicht gefunden";
inline constexpr const char* kInvalidFileName = "Ungültiger Dateiname";
inline constexpr const char* kTooManyOpenFiles = "Zu viele Dateien geöffnet";
inline constexpr const char* kAccessDenied = "Dateizugriff verweigert";
inline constexpr const char* kReadPastEof = "Lesen nach Dateiende (EOF)";
inline constexpr const char* kDiskFull = "Kapazität der Diskette/Festplatte erschöpft";
// Any other code of a failed file operation, in place of %d.
inline constexpr const char* kIoError = "I/O-Fehler %d";
// No memory for a block, whoever asked for it.
inline constexpr const char* kOutOfMemory = "Speicher reicht nicht aus";
// The whole text that is no integer, in place of %s.
inline constexpr const char* kNotAnInteger = "'%s' ist kein gültiger Integerwert";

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
// A found-bank line whose control data or table would lie past the image's end (a table the
// user placed by hand): the messages of StretchPastImage.
inline constexpr const char* kControlPastImage = "Kontrolldaten reichen über das Abbild hinaus";
inline constexpr const char* kTablePastImage = "Tabelle reicht über das Abbild hinaus";
// A file that a command reads as a sequence bank does not begin as one.
inline constexpr const char* kNotASeqBank =
    "Datei ist keine Sequenzbank (beginnt nicht mit \"S1\")";
// A sequence bank's entry count, in place of %d, is out of the range a bank can hold.
inline constexpr const char* kSeqBankCount =
    "Anzahl der Einträge der Sequenzbank liegt nicht zwischen 1 und 1024 (%d)";
// The table of a sequence bank, of %d entries, is longer than the file.
inline constexpr const char* kSeqTablePastEnd =
    "Tabelle der Sequenzbank reicht über das Dateiende hinaus (%d Einträge)";
// A song asked for by number that the sequence bank does not hold: the message of NoSuchSong.
inline constexpr const char* kNoSuchSong = "Sequenzbank hat dieses Lied nicht";
// A control file whose bank array names no bank.
inline constexpr const char* kNoBankInFile = "Kontrolldatei enthält keine Bank";
// A found-bank line asked for by number that the image's search did not give: the message of
// NoSuchBankLine.
inline constexpr const char* kNoSuchBankLine = "Abbild hat diese Bankzeile nicht";
// The stretch a found-bank line names holds no bank after all.
inline constexpr const char* kNoBankAtLine = "An der Stelle der Bankzeile steht keine Bank";
// A song that would play longer than allowed, in seconds or in events: the messages of
// SongTooLong, each with its figures.
inline constexpr const char* kSongTooLong = "Lied spielt zu lange";
inline constexpr const char* kSongTooManyEvents = "Lied spielt zu viele Ereignisse";
inline constexpr const char* kSongPastWav = "Lied ist länger, als eine WAV-Datei fassen kann";
// Two images of one run would write files of the same names over each other's: the message of
// ImagesCollide.
inline constexpr const char* kImagesCollide = "Abbilder ergäben Dateien gleichen Namens";
// The system has no sound output to give, %d in place of its code.
inline constexpr const char* kNoSoundOutput = "Tonausgabe lässt sich nicht öffnen (Fehler %d)";
// Something that is no std::exception ended a command.
inline constexpr const char* kUnknownError = "Unbekannter Fehler";
}  // namespace msg

// A message of the list with value in place of its %s or %d.
std::string Fill(const char* message, const std::string& value);
std::string Fill(const char* message, int64_t value);

// msg::kNotAnInteger for text.
std::string NotAnInteger(const std::string& text);
// msg::kFileTooLarge with the file's size and the most its kind may hold, both in bytes:
// "Datei ist zu groß (3221225472 Bytes, höchstens 8388608)".
std::string FileTooLarge(int64_t size, int64_t limit);
// msg::kOutputTooLarge with what the command would write at least and the most it may, in
// bytes: "Ausgabe ist zu groß (mindestens 25165824 Bytes, höchstens 19922944)".
std::string OutputTooLarge(uint64_t bytes, uint64_t limit);
// msg::kEntriesOverlap with the distinct entries' lengths added up and the bank's size, in bytes.
std::string EntriesOverlap(uint64_t entries, uint64_t bank);
// msg::kControlPastImage or kTablePastImage with the stretch's offset and length and the image's
// size: "Tabelle reicht über das Abbild hinaus ($00100000, 4096 Bytes, das Abbild 1048576 Bytes)".
std::string StretchPastImage(bool table, uint64_t at, int64_t length, int64_t size);
// msg::kNoSuchSong with the song's number and how many the bank holds: "(Lied 7, sie hat 3)".
std::string NoSuchSong(int64_t song, int64_t count);
// msg::kNoSuchBankLine with the line's number and how many lines there are.
std::string NoSuchBankLine(int64_t line, int64_t count);
// msg::kImagesCollide with the two images and the names both would write.
std::string ImagesCollide(const std::string& first, const std::string& second,
                          const std::string& names);

[[noreturn]] void ThrowOutOfMemory();

// The one text of every error that ends a command, for the window's error box and the CLI's
// error lines alike: the message and a final ".". Out of memory (std::bad_alloc, or a
// std::length_error for a block larger than a container can hold) reads as msg::kOutOfMemory
// whatever the library said, and anything that is no std::exception as msg::kUnknownError.
std::string ErrorText(const std::exception& e);
// The same for what a catch (...) holds.
std::string ErrorText(const std::exception_ptr& error);
// The file an error concerns (Error::path()), or nothing.
std::string ErrorPath(const std::exception& e);
std::string ErrorPath(const std::exception_ptr& error);

// The error box's title: the executable's file name without folder and without anything from
// its first "." on, every letter after the first in lower case.
std::string ErrorBoxTitle(const std::string& executablePath);

}  // namespace bh
