// The one layer that talks to the operating system's files and directories. Every operation
// is checked and throws IoError with the code of the message table and the path it was given;
// paths are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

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
    // As ReadExact and Write, for a buffer of any size: the pieces the system takes are the
    // layer's business, not the caller's.
    void ReadAll(std::span<uint8_t> bytes);
    void WriteAll(std::span<const uint8_t> bytes);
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

// The kinds of file that are read whole into memory, each with the most it may hold. A control
// file's records lie within reach of the offsets a real bank uses, and a sequence bank is a
// handful of songs: neither comes near a few MiB, so anything beyond is refused before a byte of
// it is read or a byte of memory is taken for it.
enum class WholeFile { Control, SequenceBank };
int64_t WholeFileLimit(WholeFile kind);
// The file's bytes, all of them. Larger than the kind's limit is msg::kFileTooLarge with the
// size (FileTooLarge); id, when given, receives the file's id.
std::vector<uint8_t> ReadWholeFile(const std::string& path, WholeFile kind, FileId* id = nullptr);

// A folder held open while a run writes into it: the files made in it go where it was when it
// was opened, whatever is renamed or linked in its place meanwhile.
class Folder {
  public:
    // The folder that path names, links followed: a link the user names is what they asked
    // for. An empty path is the current directory. Not there, or a file, is
    // "Ungültiger Dateiname".
    static Folder Open(const std::string& path);
    // The folder name inside this one, made unless it is there. Left over from an earlier run is
    // fine; a link in its place is msg::kFolderIsLink, never followed; a file in the way is
    // "Ungültiger Dateiname", a folder that may not be written into "Dateizugriff verweigert".
    Folder Sub(const std::string& name) const;
    // As given, and with the separator that the names below it follow ("" for the current
    // directory): the path of a file in it as the user sees it.
    const std::string& path() const { return path_; }
    std::string PathOf(const std::string& name) const { return prefix_ + name; }

  private:
    friend class OutputFile;
    struct Handle;
    Folder(std::shared_ptr<Handle> handle, std::string path, std::string prefix)
        : handle_(std::move(handle)), path_(std::move(path)), prefix_(std::move(prefix)) {}
    std::shared_ptr<Handle> handle_;  // shared with the OutputFiles made in it
    std::string path_;
    std::string prefix_;
};

// Where an output goes: a name in a folder held open, or a path, whose folder is then opened as
// the user named it.
struct OutputPath {
    OutputPath(std::string path) : name(std::move(path)) {}  // NOLINT: a path is an output path
    OutputPath(const char* path) : name(path) {}             // NOLINT
    OutputPath(const Folder& in, std::string file) : folder(&in), name(std::move(file)) {}
    // As the user sees it, and as every error names it.
    std::string Shown() const { return folder ? folder->PathOf(name) : name; }
    const Folder* folder = nullptr;
    std::string name;  // the file's name in folder, or without one the whole path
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
    // inputs: the ids of every file the command reads. The checks of RefuseInput come first,
    // before anything is made; an older file there that may not be written (read-only, say) is
    // "Dateizugriff verweigert", as writing into it was. A replaced file's permission bits are
    // the new file's, and its owner too where the process may give it one.
    static OutputFile Create(const OutputPath& path, std::span<const FileId> inputs = {});

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // As File::Write: fewer bytes is "Kapazität der Diskette/Festplatte erschöpft".
    void Write(const void* buffer, int32_t n) {
        file_.Write(buffer, n);
        written_ += n;
    }
    void Write(std::span<const uint8_t> bytes) {
        file_.WriteAll(bytes);
        written_ += static_cast<int64_t>(bytes.size());
    }
    // Bytes written so far: the size of the file once committed.
    int64_t Written() const { return written_; }
    // Closes the temporary file and renames it over the final name. When it replaces an older
    // file, its bytes are flushed to the disk first, so that not even a power cut between the
    // two can leave the name with neither; a new name costs no flush, since nothing older can
    // be lost there (and a first extraction of a thousand sounds stays quick). While an
    // OutputBatch lives on this thread, a file that replaces another waits for the batch's one
    // flush and is renamed after it.
    void Commit();

  private:
    friend class OutputBatch;
    friend void RefuseInput(const std::string& path, std::span<const FileId> inputs);
    // What a name holds already.
    struct Older {
        std::optional<FileId> id;  // of the file it leads to, links followed; none if nothing
        bool link = false;         // the name itself is a symbolic link, which is replaced
        uint64_t links = 1;        // the hard links of the file the name is
        bool writable = true;
        uint32_t mode = 0;  // permission bits and owner, where the system has them
        uint32_t owner = 0;
        uint32_t group = 0;
    };
    OutputFile(File file, const Folder& folder, std::string name, std::string temp, bool replacing);
    // The checks of RefuseInput on what the name holds.
    static void Refuse(const std::optional<Older>& older, const std::string& shownAs,
                       std::span<const FileId> inputs);
    void Discard() noexcept;
    void Rename();
    // Takes the temporary file off the list that RemoveTemporariesOnSignals empties.
    void Forget() noexcept;
    // The backend's part: what a name holds (none when nothing), a new file that nothing of the
    // name existed as (none when something did) and that takes on what the older file was, a
    // rename over an existing name, an unchecked removal, and one flush for many files. Without
    // a folder, Look takes name as a path.
    static std::optional<Older> Look(const Folder* folder, const std::string& name);
    // Errors, then and later, name shownAs: the user knows the final name, not the temporary one.
    static std::optional<File> CreateNew(const Folder& folder, const std::string& temp,
                                         const std::optional<Older>& older,
                                         const std::string& shownAs);
    static void Replace(const Folder& folder, const std::string& from, const std::string& to,
                        const std::string& shownAs);
    static void Remove(const Folder& folder, const std::string& temp) noexcept;
    static void FlushAll(std::span<OutputFile> files);
    // The slot of temporaries.h that keeps the temporary file for a signal's handler.
    static int KeepForSignals(const Folder& folder, const std::string& temp) noexcept;

    File file_;
    Folder folder_;
    std::string name_;  // the final name in folder_
    std::string temp_;  // empty once committed or discarded
    bool replacing_ = false;
    int slot_ = -1;  // where the temporary name is kept for a signal's handler; -1 for none
    int64_t written_ = 0;
};

// The outputs of one run that replace older files: while it lives on a thread, their commits
// wait, still whole and flushed together in one pass, and are renamed after it. A crash keeps
// each older file whole or replaced by a whole new one, as one flush per file did. Finish ends
// the batch; a batch that an error ends renames what is flushed and whole, as the files written
// before an error stay.
class OutputBatch {
  public:
    OutputBatch();
    ~OutputBatch();
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    void Finish();

  private:
    friend class OutputFile;
    // Fewer than the slots of temporaries.h and far fewer than the files a process may hold
    // open (1024 by default on Linux, 256 on some systems).
    static constexpr std::size_t kMostWaiting = 64;
    void Add(OutputFile file);
    void Settle();
    std::vector<OutputFile> waiting_;
    OutputBatch* outer_;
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
// Throws msg::kOutputIsInput when path leads to one of inputs, and msg::kOutputHasLinks when it
// names a file of several hard links, which a replacement would cut from the others (rather
// than rewrite them all in place, where a crash halfway would damage every name at once).
// OutputFile::Create checks this itself; a command that writes several files calls it first for
// all of them, so that a clash on a later file leaves the earlier ones unwritten too.
void RefuseInput(const std::string& path, std::span<const FileId> inputs);

// Unchecked: a failure (the directory exists, say) only returns false and leaves nothing behind.
bool MakeDir(const std::string& path);
// Checked: a directory that does not exist, or a file in the way, is "Ungültiger Dateiname".
void ChangeDir(const std::string& path);
std::string CurrentDir();
bool FileExists(const std::string& path);
// Whether path leads to a folder, links followed.
bool IsFolder(const std::string& path);

struct FolderEntry {
    std::string name;     // the entry's own name, without the folder's path
    bool folder = false;  // a folder, links followed
    bool link = false;    // a symbolic link (a junction or other reparse point on Windows)
};
// The entries of the folder at path, in the order the system lists them, without "." and
// "..". A folder that cannot be read throws its IoError with path.
std::vector<FolderEntry> ListFolder(const std::string& path);

// Whether stderr is a terminal (a console on Windows), where a progress line may be redrawn.
bool StderrIsTerminal();

// The separator the system's paths use between folders.
char PathSeparator();
// Where a path's last name begins: after the last of the separators the system knows ("/"; on
// Windows also "\\" and a drive's ":"), or 0.
std::size_t NameStart(const std::string& path);

#ifdef _WIN32
// Text at the system's wide-character boundary, for the Windows window's controls and dialogs.
// A text that is not valid UTF-8 (or UTF-16) fails as a path of that kind fails to open.
std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const std::wstring& wide);
#endif

}  // namespace bh
