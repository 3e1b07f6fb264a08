// The one layer that talks to the operating system's files and directories. Every operation
// is checked and throws IoError with the code of the message table and the path it was given;
// paths are UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

namespace bh {

// Which file a name leads to: device and inode on POSIX, volume serial number and file index on
// Windows. Every name of one file (the same path, a hard link, a symbolic link) has the same id.
struct FileId {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

class File {
  public:
    // Existing files are always opened for reading only: nothing writes through them. Only a
    // regular file opens: a FIFO, a device or a socket is msg::kNotARegularFile at once, without
    // waiting for a writer or reading a byte.
    static File OpenRead(const std::string& path);
    // Creates the file, or empties an existing one, for writing. A command's outputs go through
    // OutputFile instead, which never leaves an older file half-written.
    static File Create(const std::string& path);

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();  // closes without a check: an error is already on its way

    bool IsOpen() const { return handle_ != kNoHandle; }
    // As given to OpenRead or Create; every IoError of this file carries it.
    const std::string& path() const { return path_; }

    // Reads up to n bytes; fewer only at the end of the file. Returns how many came.
    int32_t Read(void* buffer, int32_t n);
    // Reads exactly n bytes; fewer is "Lesen nach Dateiende (EOF)".
    void ReadExact(void* buffer, int32_t n);
    // Writes exactly n bytes; fewer is "Kapazität der Diskette/Festplatte erschöpft".
    void Write(const void* buffer, int32_t n);
    // Absolute position from the start; past the end is allowed, negative fails with the
    // system's own code.
    void Seek(int64_t position);
    int64_t Size();
    FileId Id();
    // Hands everything written so far to the disk; a full disk is code 101 here too.
    void Flush();
    void Close();

  private:
    friend class OutputFile;
    friend class FileMap;
    static constexpr intptr_t kNoHandle = -1;
    File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    intptr_t handle_ = kNoHandle;
    std::string path_;
};

// A read-only map of a whole file into memory, where the system can map it: the big searches
// read their images through it in place, with no copy into a buffer of their own.
class FileMap {
  public:
    // None when the file cannot be mapped (an empty file, a system without maps, an image larger
    // than the address space of a 32-bit process): the caller reads stretches instead.
    static std::optional<FileMap> Map(File& file);

    FileMap(FileMap&& other) noexcept;
    FileMap& operator=(FileMap&& other) noexcept;
    FileMap(const FileMap&) = delete;
    FileMap& operator=(const FileMap&) = delete;
    ~FileMap();

    const uint8_t* data() const { return data_; }
    int64_t size() const { return size_; }
    // A hint that the stretch will not be read again soon: its pages leave the process's
    // resident set (they stay in the system's cache), so that a pass over a large image keeps
    // no more of it resident than the stretch it is at. Reading them again is allowed.
    void Release(int64_t offset, int64_t length) noexcept;

  private:
    FileMap(const uint8_t* data, int64_t size) : data_(data), size_(size) {}
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
};

// A command's output file. It is written under a temporary name beside the final one (created
// new, never through a link), and Commit puts it under the final name in one step, replacing an
// older file of that name. Until then, and when an error or a kill ends the command, the older
// file stays as it was; an OutputFile that is not committed removes its temporary file.
//
//     OutputFile out = OutputFile::Create(path, inputs);
//     out.Write(head, n);
//     out.Commit();
class OutputFile {
  public:
    // inputs: the ids of every file the command reads. A path that leads to one of them, links
    // followed, is msg::kOutputIsInput before anything is made; an older file there that may not
    // be written (read-only, say) is "Dateizugriff verweigert", as writing into it was.
    static OutputFile Create(const std::string& path, std::span<const FileId> inputs = {});

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // As File::Write: fewer bytes is "Kapazität der Diskette/Festplatte erschöpft".
    void Write(const void* buffer, int32_t n) { file_.Write(buffer, n); }
    // Closes the temporary file and renames it over the final name. When it replaces an older
    // file, its bytes are flushed to the disk first, so that not even a power cut between the
    // two can leave the name with neither; a new name costs no flush, since nothing older can
    // be lost there (and a first extraction of a thousand sounds stays quick).
    void Commit();

  private:
    OutputFile(File file, std::string path, std::string temp, bool replacing);
    void Discard() noexcept;
    // Takes the temporary file off the list that RemoveTemporariesOnSignals empties.
    void Forget() noexcept;
    // The backend's part: whether an existing file may be written, a new file that nothing of
    // the name existed as (none when something did), a rename over an existing name, and an
    // unchecked removal.
    static bool Writable(const std::string& path);
    // Errors, then and later, name shownAs: the user knows the final name, not the temporary one.
    static std::optional<File> CreateNew(const std::string& path, const std::string& shownAs);
    static void Replace(const std::string& from, const std::string& to);
    static void Remove(const std::string& path) noexcept;

    File file_;
    std::string path_;
    std::string temp_;  // empty once committed or discarded
    bool replacing_ = false;
    int slot_ = -1;  // where the temporary name is kept for a signal's handler; -1 for none
};

// For a command-line program: SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and the closing
// of the console on Windows) remove the temporary files of the OutputFiles open at that moment
// before the process ends as the signal ends it, so the shell still sees 130 or 143. An older
// file of each name stays as it was. A signal the program was started to ignore (nohup, say)
// stays ignored. SIGKILL cannot be caught, and other signals (a file-size limit's SIGXFSZ, say)
// keep their default: after them the temporary file stays behind, the older file still intact.
void RemoveTemporariesOnSignals();

// The id of the file that path leads to, links followed; none when nothing is there.
std::optional<FileId> IdOf(const std::string& path);
// Throws msg::kOutputIsInput when path leads to one of inputs. OutputFile::Create checks this
// itself; a command that writes several files calls it first for all of them, so that a clash
// on a later file leaves the earlier ones unwritten too.
void RefuseInput(const std::string& path, std::span<const FileId> inputs);

// Unchecked: a failure (the directory exists, say) only returns false and leaves nothing behind.
bool MakeDir(const std::string& path);
// Makes the directory unless it exists, then checks that path is a directory a run may write
// into: a file in the way is "Ungültiger Dateiname", a symbolic link (to a directory or not)
// msg::kFolderIsLink, a folder that may not be written into "Dateizugriff verweigert".
void EnsureDir(const std::string& path);
// Checked: a directory that does not exist, or a file in the way, is "Ungültiger Dateiname".
void ChangeDir(const std::string& path);
std::string CurrentDir();
bool FileExists(const std::string& path);

// The separator the system's paths use between folders.
char PathSeparator();

#ifdef _WIN32
// Text at the system's wide-character boundary, for the Windows window's controls and dialogs.
// A text that is not valid UTF-8 (or UTF-16) fails as a path of that kind fails to open.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

}  // namespace bh
