// The file layer on the Win32 API. Paths are UTF-8 inside the program and UTF-16 at the
// system's boundary; the codes of the message table are Windows' own error codes, so
// GetLastError passes through unchanged except where a short write is reported.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file.h"
#include "common/temporaries.h"

namespace bh {
namespace {

enum class Op { Open, Write, Other };

int IoCode(DWORD err, Op op) {
    switch (err) {
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return op == Op::Write ? io::kDiskFull : static_cast<int>(err);
        default:
            return static_cast<int>(err);
    }
}

[[noreturn]] void Fail(Op op, const std::string& path = {}) {
    throw IoError(IoCode(GetLastError(), op), path);
}

// A name that is not valid UTF-8 fails (ERROR_NO_UNICODE_TRANSLATION) rather than being mended
// into the name of some other file.
bool ToWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    if (utf8.empty()) return true;
    if (utf8.size() > INT_MAX) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    const int inLen = static_cast<int>(utf8.size());
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLen, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLen, wide.data(), n) ==
           n;
}

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    if (!ToWide(utf8, wide)) Fail(Op::Open, utf8);
    return wide;
}

std::string Utf8(const wchar_t* wide, int n) {
    if (n <= 0) return {};
    int len = WideCharToMultiByte(CP_UTF8, 0, wide, n, nullptr, 0, nullptr, nullptr);
    if (len <= 0) Fail(Op::Other);
    std::string out(static_cast<std::size_t>(len), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, n, out.data(), len, nullptr, nullptr);
    return out;
}

HANDLE H(intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// Both kinds of file let other programs read but not write while the program holds them.
intptr_t OpenHandle(const std::string& path, DWORD access, DWORD disposition) {
    HANDLE h = CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A directory never opens without FILE_FLAG_BACKUP_SEMANTICS; Windows reports it as
    // ERROR_ACCESS_DENIED, and that is what the user sees.
    if (h == INVALID_HANDLE_VALUE) Fail(Op::Open, path);
    return reinterpret_cast<intptr_t>(h);
}

void DeleteUtf8(intptr_t, const char* path) {
    // On the handler's own thread, which nothing else uses: a buffer on its stack is enough.
    wchar_t wide[4096];
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, 4096);
    if (n > 0) DeleteFileW(wide);
}

// Windows calls this on a thread of its own while the command goes on. A temporary file still
// open there goes when the process ends and closes it: it was opened to allow that.
BOOL WINAPI RemoveTemporariesAndEnd(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        temporaries::TakeAll(DeleteUtf8);
    }
    // The next handler, the system's, ends the process with its usual status.
    return FALSE;
}

}  // namespace

static_assert(sizeof(intptr_t) >= sizeof(HANDLE));

File::File(File&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = kNoHandle;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (IsOpen()) CloseHandle(H(handle_));
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = kNoHandle;
    }
    return *this;
}

File::~File() {
    if (IsOpen()) CloseHandle(H(handle_));
}

std::optional<FileMap> FileMap::Map(File& file) {
    const int64_t size = file.Size();
    if (size <= 0 || static_cast<uint64_t>(size) > SIZE_MAX / 2) return std::nullopt;
    HANDLE mapping = CreateFileMappingW(H(file.handle_), nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping == nullptr) return std::nullopt;
    // The view keeps the mapping object alive once it is made.
    void* at = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, static_cast<SIZE_T>(size));
    CloseHandle(mapping);
    if (at == nullptr) return std::nullopt;
    return FileMap(static_cast<const uint8_t*>(at), size);
}

FileMap::FileMap(FileMap&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
}

FileMap& FileMap::operator=(FileMap&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) UnmapViewOfFile(data_);
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

FileMap::~FileMap() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
}

// Unlocking pages that are not locked takes them out of the working set, which is what the
// hint asks for; the call's failure for that reason is expected.
void FileMap::Release(int64_t offset, int64_t length) noexcept {
    if (data_ == nullptr || offset >= size_ || length <= 0) return;
    VirtualUnlock(const_cast<uint8_t*>(data_) + offset,
                  static_cast<SIZE_T>(std::min(length, size_ - offset)));
}

File File::OpenRead(const std::string& path) {
    File file(OpenHandle(path, GENERIC_READ, OPEN_EXISTING), path);
    // A console, NUL, a COM port or a named pipe opens like a file but is none.
    if (GetFileType(H(file.handle_)) != FILE_TYPE_DISK) throw Error(msg::kNotARegularFile, path);
    return file;
}

File File::Create(const std::string& path) {
    return File(OpenHandle(path, GENERIC_WRITE, CREATE_ALWAYS), path);
}

int32_t File::Read(void* buffer, int32_t n) {
    auto* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < n) {
        DWORD got = 0;
        if (!ReadFile(H(handle_), out + done, static_cast<DWORD>(n - done), &got, nullptr)) {
            Fail(Op::Other, path_);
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
        DWORD put = 0;
        if (!WriteFile(H(handle_), in + done, static_cast<DWORD>(n - done), &put, nullptr)) {
            Fail(Op::Write, path_);
        }
        if (put == 0) throw IoError(io::kDiskFull, path_);
        done += static_cast<int32_t>(put);
    }
}

void File::Seek(int64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = position;
    // A negative position is refused by Windows itself with ERROR_NEGATIVE_SEEK (131).
    if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN)) Fail(Op::Other, path_);
}

int64_t File::Size() {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(H(handle_), &size)) Fail(Op::Other, path_);
    return static_cast<int64_t>(size.QuadPart);
}

FileId File::Id() {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(H(handle_), &info)) Fail(Op::Other);
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

void File::Flush() {
    if (!FlushFileBuffers(H(handle_))) Fail(Op::Write);
}

void File::Close() {
    if (!IsOpen()) return;
    HANDLE h = H(handle_);
    handle_ = kNoHandle;
    if (!CloseHandle(h)) Fail(Op::Write, path_);
}

// A folder's handle shares reading and writing but not deletion: while the run holds it, the
// folder can be neither renamed nor removed, so its name goes on leading to it.
struct Folder::Handle {
    explicit Handle(HANDLE held) : h(held) {}
    ~Handle() { CloseHandle(h); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE h;
};

namespace {

// Sharing is checked only against handles with access to the data: listing the folder is that
// access for a directory.
HANDLE OpenFolderHandle(const std::wstring& wide, DWORD flags) {
    return CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

}  // namespace

Folder Folder::Open(const std::string& path) {
    HANDLE h = OpenFolderHandle(path.empty() ? std::wstring(L".") : Wide(path), 0);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY) {
            throw IoError(io::kInvalidFileName, path);
        }
        throw IoError(IoCode(err, Op::Other), path);
    }
    auto handle = std::make_shared<Handle>(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) Fail(Op::Other, path);
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError(io::kInvalidFileName, path);
    }
    std::string prefix = path;
    if (!prefix.empty() && NameStart(prefix) != prefix.size()) prefix += '\\';
    return Folder(std::move(handle), path, std::move(prefix));
}

Folder Folder::Sub(const std::string& name) const {
    const std::string shown = PathOf(name);
    const std::wstring wide = Wide(shown);
    const DWORD made = CreateDirectoryW(wide.c_str(), nullptr) ? 0 : GetLastError();
    // The link itself, never what it leads to.
    HANDLE h = OpenFolderHandle(wide, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
        // Not made and not there: why the making failed says what is wrong.
        throw IoError(IoCode(made != 0 ? made : GetLastError(), Op::Other), shown);
    }
    auto handle = std::make_shared<Handle>(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) Fail(Op::Other, shown);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw Error(msg::kFolderIsLink, shown);
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        throw IoError(io::kInvalidFileName, shown);
    }
    return Folder(std::move(handle), shown, shown + "/");
}

std::optional<OutputFile::Older> OutputFile::Look(const Folder* folder, const std::string& name) {
    std::wstring wide;
    if (!ToWide(folder ? folder->PathOf(name) : name, wide)) return std::nullopt;
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!known) return std::nullopt;
    Older older;
    older.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (older.link) {
        older.id = IdOf(folder ? folder->PathOf(name) : name);
    } else {
        older.id = FileId{info.dwVolumeSerialNumber,
                          (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) older.links = info.nNumberOfLinks;
    }
    older.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                     !(info.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
    return older;
}

std::optional<File> OutputFile::CreateNew(const Folder& folder, const std::string& temp,
                                          const std::optional<Older>&, const std::string& shownAs) {
    // CREATE_NEW fails on any existing name, a symbolic link included, and never follows one.
    // FILE_SHARE_DELETE lets the console's handler remove the file while it is being written.
    HANDLE h = CreateFileW(Wide(folder.PathOf(temp)).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return File(reinterpret_cast<intptr_t>(h), shownAs);
    if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) {
        return std::nullopt;
    }
    Fail(Op::Open, shownAs);
}

void OutputFile::Replace(const Folder& folder, const std::string& from, const std::string& to,
                         const std::string& shownAs) {
    if (!MoveFileExW(Wide(folder.PathOf(from)).c_str(), Wide(folder.PathOf(to)).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Fail(Op::Open, shownAs);
    }
}

void OutputFile::Remove(const Folder& folder, const std::string& temp) noexcept {
    std::wstring wide;
    if (ToWide(folder.PathOf(temp), wide)) DeleteFileW(wide.c_str());
}

void OutputFile::FlushAll(std::span<OutputFile> files) {
    for (OutputFile& f : files) {
        if (!FlushFileBuffers(H(f.file_.handle_))) Fail(Op::Write, f.folder_.PathOf(f.name_));
    }
}

int OutputFile::KeepForSignals(const Folder& folder, const std::string& temp) noexcept {
    try {
        return temporaries::Add(-1, folder.PathOf(temp));
    } catch (...) {
        return -1;
    }
}

std::optional<FileId> IdOf(const std::string& path) {
    std::wstring wide;
    if (!ToWide(path, wide)) return std::nullopt;
    // No access asked for, only the file's information; links are followed, as by any open.
    HANDLE h = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!known) return std::nullopt;
    return FileId{info.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

namespace temporaries {
HoldSignals::HoldSignals() noexcept {}
HoldSignals::~HoldSignals() {}
}  // namespace temporaries

void RemoveTemporariesOnSignals() {
    SetConsoleCtrlHandler(RemoveTemporariesAndEnd, TRUE);
}

bool MakeDir(const std::string& path) {
    std::wstring wide;
    return ToWide(path, wide) && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

void ChangeDir(const std::string& path) {
    if (!SetCurrentDirectoryW(Wide(path).c_str())) {
        // A missing directory is ERROR_FILE_NOT_FOUND to Windows when only its last part is
        // missing, and a file in the way ERROR_DIRECTORY; both are a bad name here, as is a
        // missing folder further up.
        DWORD err = GetLastError();
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_DIRECTORY) {
            throw IoError(io::kInvalidFileName, path);
        }
        throw IoError(IoCode(err, Op::Other), path);
    }
}

std::string CurrentDir() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (;;) {
        DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (n == 0) Fail(Op::Other);
        // Too small a buffer gives the size it needs, counting the final zero.
        if (n < buffer.size()) return Utf8(buffer.data(), static_cast<int>(n));
        buffer.resize(n);
    }
}

bool FileExists(const std::string& path) {
    std::wstring wide;
    return ToWide(path, wide) && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
    std::wstring wide;
    if (!ToWide(path, wide)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<FolderEntry> ListFolder(const std::string& path) {
    std::wstring pattern = Wide(path);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found{};
    HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) Fail(Op::Open, path);
    struct Closer {
        HANDLE h;
        ~Closer() { FindClose(h); }
    } closer{h};
    std::vector<FolderEntry> entries;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const DWORD a = found.dwFileAttributes;
        entries.push_back({Utf8Text(name), (a & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(h, &found));
    if (GetLastError() != ERROR_NO_MORE_FILES) Fail(Op::Other, path);
    return entries;
}

std::wstring WideText(const std::string& utf8) {
    return Wide(utf8);
}

std::string Utf8Text(const std::wstring& wide) {
    if (wide.size() > INT_MAX) throw IoError(ERROR_FILENAME_EXCED_RANGE);
    return Utf8(wide.data(), static_cast<int>(wide.size()));
}

char PathSeparator() {
    return '\\';
}

std::size_t NameStart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace bh

namespace bh {

bool StderrIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

}  // namespace bh
