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

void Unlink(const char* path) {
    ::unlink(path);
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

bool OutputFile::Writable(const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 || (errno != EACCES && errno != EROFS);
}

std::optional<File> OutputFile::CreateNew(const std::string& path, const std::string& shownAs) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return File(fd, shownAs);
    if (errno == EEXIST) return std::nullopt;
    Fail(shownAs, Op::Open);
}

void OutputFile::Replace(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0) Fail(to, Op::Open);
}

void OutputFile::Remove(const std::string& path) noexcept {
    ::unlink(path.c_str());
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

void EnsureDir(const std::string& path) {
    const int made = ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        // Not made and not there: why mkdir failed says what is wrong.
        errno = made != 0 ? made : errno;
        Fail(path, Op::Other);
    }
    if (S_ISLNK(st.st_mode)) throw Error(msg::kFolderIsLink, path);
    if (!S_ISDIR(st.st_mode)) throw IoError(io::kInvalidFileName, path);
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

char PathSeparator() {
    return '/';
}

}  // namespace bh
