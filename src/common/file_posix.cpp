#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.h"
#include "common/file.h"
#include "common/temporaries.h"

namespace bh {
namespace {

enum class Op { Open, Read, Write, Other };

bool ParentFolderExists(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The one place where the system's error numbers become the codes of the message table.
int IoCode(int err, const std::string& path, Op op) {
    switch (err) {
        case ENOENT:
            return ParentFolderExists(path) ? io::kFileNotFound : io::kInvalidFileName;
        case ENOTDIR:
            return io::kInvalidFileName;
        case EMFILE:
        case ENFILE:
            return io::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
            return io::kAccessDenied;
        case ENOSPC:
        case EDQUOT:
        // A file larger than the file system or the process may hold (4 GiB on FAT32, say).
        case EFBIG:
            return op == Op::Write ? io::kDiskFull : err;
        default:
            return err;
    }
}

[[noreturn]] void Fail(const std::string& path, Op op) {
    throw IoError(IoCode(errno, path, op), path);
}

int Fd(intptr_t handle) {
    return static_cast<int>(handle);
}

constexpr int kRemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void Unlink(intptr_t folder, const char* path) {
    ::unlinkat(folder < 0 ? AT_FDCWD : static_cast<int>(folder), path, 0);
}

// Only async-signal-safe calls. The handler is reset to the default as it is entered
// (SA_RESETHAND), so the signal raised again ends the process, at the latest when the handler
// returns and the signal is no longer blocked.
extern "C" void RemoveTemporariesAndEnd(int signal) {
    const int saved = errno;
    temporaries::TakeAll(Unlink);
    ::raise(signal);
    errno = saved;
}

}  // namespace

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) ::close(Fd(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() {
    if (IsOpen()) ::close(Fd(handle_));
}

std::optional<FileMap> FileMap::Map(File& file) {
    const int64_t size = file.Size();
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2) return std::nullopt;
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE,
                      Fd(file.handle_), 0);
    if (at == MAP_FAILED) return std::nullopt;
    ::madvise(at, static_cast<std::size_t>(size), MADV_SEQUENTIAL);
    return FileMap(static_cast<const uint8_t*>(at), size);
}

FileMap::FileMap(FileMap&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

FileMap& FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr)
            ::munmap(const_cast<uint8_t*>(data_), static_cast<std::size_t>(size_));
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

FileMap::~FileMap() {
    if (data_ != nullptr) ::munmap(const_cast<uint8_t*>(data_), static_cast<std::size_t>(size_));
}

void FileMap::Release(int64_t offset, int64_t length) noexcept {
    static const long page = ::sysconf(_SC_PAGESIZE);
    if (page <= 0 || data_ == nullptr) return;
    // Whole pages inside the stretch only: a page it shares with its neighbours stays.
    const int64_t from = (offset + page - 1) / page * page;
    const int64_t to = std::min(offset + length, size_) / page * page;
    if (to <= from) return;
    ::madvise(const_cast<uint8_t*>(data_) + from, static_cast<std::size_t>(to - from),
              MADV_DONTNEED);
}

File File::OpenRead(const std::string& path) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, for ever if none comes.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A socket cannot be opened at all; say what it is rather than "I/O-Fehler 6".
        struct stat st {};
        if (errno == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw Error(msg::kNotARegularFile, path);
        }
        Fail(path, Op::Open);
    }
    File file(fd, path);
    struct stat st {};
    if (::fstat(fd, &st) != 0) Fail(path, Op::Open);
    // A directory opens on Linux but cannot be read as a file; report it as the read would.
    if (S_ISDIR(st.st_mode)) throw IoError(EISDIR, path);
    if (!S_ISREG(st.st_mode)) throw Error(msg::kNotARegularFile, path);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) Fail(path, Op::Open);
    return file;
}

File File::Create(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) Fail(path, Op::Open);
    return File(fd, path);
}

int32_t File::Read(void* buffer, int32_t n) {
    auto* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < n) {
        ssize_t got = ::read(Fd(handle_), out + done, static_cast<std::size_t>(n - done));
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail(path_, Op::Read);
        }
        if (got == 0) break;
        done += static_cast<int32_t>(got);
    }
    return done;
}

void File::ReadExact(void* buffer, int32_t n) {
    if (Read(buffer, n) < n) throw IoError(io::kReadPastEof, path_);
}

void File::Write(const void* buffer, int32_t n) {
    const auto* in = static_cast<const char*>(buffer);
    int32_t done = 0;
    while (done < n) {
        ssize_t put = ::write(Fd(handle_), in + done, static_cast<std::size_t>(n - done));
        if (put < 0) {
            if (errno == EINTR) continue;
            Fail(path_, Op::Write);
        }
        if (put == 0) throw IoError(io::kDiskFull, path_);
        done += static_cast<int32_t>(put);
    }
}

void File::Seek(int64_t position) {
    if (::lseek(Fd(handle_), static_cast<off_t>(position), SEEK_SET) < 0) Fail(path_, Op::Other);
}

int64_t File::Size() {
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) Fail(path_, Op::Other);
    return static_cast<int64_t>(st.st_size);
}

FileId File::Id() {
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) Fail("", Op::Other);
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

void File::Flush() {
    if (::fsync(Fd(handle_)) != 0 && errno != EINVAL) Fail("", Op::Write);
}

void File::Close() {
    if (!IsOpen()) return;
    int fd = Fd(handle_);
    handle_ = kNoHandle;
    if (::close(fd) != 0) Fail(path_, Op::Write);
}

struct Folder::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    ~Handle() { ::close(fd); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    int fd;
};

Folder Folder::Open(const std::string& path) {
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A missing folder, or a file in the way, is a bad name for every file to go into it.
        if (errno == ENOENT || errno == ENOTDIR) throw IoError(io::kInvalidFileName, path);
        Fail(path, Op::Other);
    }
    std::string prefix = path;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    return Folder(std::make_shared<Handle>(fd), path, std::move(prefix));
}

Folder Folder::Sub(const std::string& name) const {
    const std::string shown = PathOf(name);
    const int made = ::mkdirat(handle_->fd, name.c_str(), 0777) == 0 ? 0 : errno;
    // Never through a link: a folder swapped for one after this open is no longer the name's.
    const int fd =
        ::openat(handle_->fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int failed = errno;
        struct stat st {};
        if (::fstatat(handle_->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Not made and not there: why the making failed says what is wrong.
            errno = made != 0 ? made : errno;
            Fail(shown, Op::Other);
        }
        if (S_ISLNK(st.st_mode)) throw Error(msg::kFolderIsLink, shown);
        if (!S_ISDIR(st.st_mode)) throw IoError(io::kInvalidFileName, shown);
        errno = failed;
        Fail(shown, Op::Other);
    }
    return Folder(std::make_shared<Handle>(fd), shown, shown + "/");
}

namespace {

uid_t Euid() {
    static const uid_t id = ::geteuid();
    return id;
}

gid_t Egid() {
    static const gid_t id = ::getegid();
    return id;
}

// The process's umask, read once where the system tells it without changing it (Linux's
// /proc/self/status); none elsewhere.
std::optional<mode_t> Umask() {
    static const std::optional<mode_t> mask = []() -> std::optional<mode_t> {
        const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        char text[4096];
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n <= 0) return std::nullopt;
        text[n] = '\0';
        const char* at = std::strstr(text, "\nUmask:");
        if (at == nullptr) return std::nullopt;
        return static_cast<mode_t>(std::strtoul(at + 8, nullptr, 8));
    }();
    return mask;
}

}  // namespace

std::optional<OutputFile::Older> OutputFile::Look(const Folder* folder, const std::string& name) {
    const int at = folder ? folder->handle_->fd : AT_FDCWD;
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    Older older;
    older.link = S_ISLNK(st.st_mode);
    if (older.link && ::fstatat(at, name.c_str(), &st, 0) != 0) return older;  // leads nowhere
    older.id = FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    if (!older.link && S_ISREG(st.st_mode)) {
        older.links = static_cast<uint64_t>(st.st_nlink);
        older.mode = static_cast<uint32_t>(st.st_mode);
        older.owner = static_cast<uint32_t>(st.st_uid);
        older.group = static_cast<uint32_t>(st.st_gid);
    }
    // The owner's own write bit settles it without asking the system again.
    if (st.st_uid != Euid() || (st.st_mode & S_IWUSR) == 0) {
        older.writable =
            ::faccessat(at, name.c_str(), W_OK, 0) == 0 || (errno != EACCES && errno != EROFS);
    }
    return older;
}

std::optional<File> OutputFile::CreateNew(const Folder& folder, const std::string& temp,
                                          const std::optional<Older>& older,
                                          const std::string& shownAs) {
    const int fd = ::openat(folder.handle_->fd, temp.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return std::nullopt;
        Fail(shownAs, Op::Open);
    }
    File file(fd, shownAs);
    if (older && S_ISREG(older->mode)) {
        // What the older file was stays what the name is; an owner the process may not give is
        // left as the system makes it, as a copy by hand would.
        const auto mode = static_cast<mode_t>(older->mode & 01777);
        const std::optional<mode_t> mask = Umask();
        if (!mask || mode != (0666 & ~*mask)) ::fchmod(fd, mode);
        if (older->owner != Euid() || older->group != Egid()) {
            // Where the owner may not be given, the group alone may still be.
            const bool owned = ::fchown(fd, older->owner, older->group) == 0 ||
                               ::fchown(fd, static_cast<uid_t>(-1), older->group) == 0;
            static_cast<void>(owned);
        }
    }
    return file;
}

void OutputFile::Replace(const Folder& folder, const std::string& from, const std::string& to,
                         const std::string& shownAs) {
    if (::renameat(folder.handle_->fd, from.c_str(), folder.handle_->fd, to.c_str()) != 0) {
        Fail(shownAs, Op::Open);
    }
}

void OutputFile::Remove(const Folder& folder, const std::string& temp) noexcept {
    ::unlinkat(folder.handle_->fd, temp.c_str(), 0);
}

// The writing back of every file starts before the first wait, so that the file system commits
// them together rather than one after another.
void OutputFile::FlushAll(std::span<OutputFile> files) {
#ifdef SYNC_FILE_RANGE_WRITE
    for (OutputFile& f : files) {
        ::sync_file_range(Fd(f.file_.handle_), 0, 0, SYNC_FILE_RANGE_WRITE);
    }
#endif
    for (OutputFile& f : files) {
        if (::fdatasync(Fd(f.file_.handle_)) != 0 && errno != EINVAL) {
            Fail(f.folder_.PathOf(f.name_), Op::Write);
        }
    }
}

int OutputFile::KeepForSignals(const Folder& folder, const std::string& temp) noexcept {
    return temporaries::Add(folder.handle_->fd, temp);
}

std::optional<FileId> IdOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

namespace temporaries {
namespace {
thread_local sigset_t unheld;
}  // namespace

HoldSignals::HoldSignals() noexcept {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kRemovingSignals) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &unheld);
}

// A signal that came meanwhile is handled here, with the file kept or its name gone.
HoldSignals::~HoldSignals() {
    ::pthread_sigmask(SIG_SETMASK, &unheld, nullptr);
}

}  // namespace temporaries

void RemoveTemporariesOnSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    action.sa_flags = SA_RESETHAND;
    // One handler at a time: a second of the signals waits and then ends the process itself.
    sigemptyset(&action.sa_mask);
    for (int signal : kRemovingSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kRemovingSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool MakeDir(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

void ChangeDir(const std::string& path) {
    if (::chdir(path.c_str()) != 0) {
        // A missing directory, or a file in the way, is a bad name rather than a missing file.
        if (errno == ENOENT || errno == ENOTDIR) throw IoError(io::kInvalidFileName, path);
        Fail(path, Op::Other);
    }
}

std::string CurrentDir() {
    std::vector<char> buffer(PATH_MAX + 1);
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) Fail("", Op::Other);
    return std::string(buffer.data());
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(path, Op::Open);
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int saved = errno;
        ::close(fd);
        throw IoError(IoCode(saved, path, Op::Open), path);
    }
    const std::unique_ptr<DIR, int (*)(DIR*)> closer(dir, ::closedir);
    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (d == nullptr) {
            if (errno != 0) Fail(path, Op::Read);
            break;
        }
        const std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        FolderEntry entry{name};
        struct stat st {};
        entry.link = ::fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        // An entry that cannot be looked at (a dangling link, say) is no folder.
        entry.folder = ::fstatat(fd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    }
    return entries;
}

char PathSeparator() {
    return '/';
}

std::size_t NameStart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace bh

namespace bh {

bool StderrIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

}  // namespace bh
