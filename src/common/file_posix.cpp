#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "common/error.h"
#include "common/file.h"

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

File File::OpenRead(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(path, Op::Open);
    // A directory opens on Linux but cannot be read as a file; report it as the read would.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw IoError(EISDIR, path);
    }
    return File(fd, path);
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

void File::Close() {
    if (!IsOpen()) return;
    int fd = Fd(handle_);
    handle_ = kNoHandle;
    if (::close(fd) != 0) Fail(path_, Op::Write);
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

char PathSeparator() {
    return '/';
}

}  // namespace bh
