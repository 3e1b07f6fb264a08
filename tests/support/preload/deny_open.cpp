// Loaded into a child program with LD_PRELOAD: opening any path listed in BANKHAUL_TEST_DENY
// (full paths, separated by ":") fails with EACCES, as for a user who may not read it. Mode
// bits cannot show that when the tests run as root, who reads everything regardless of them.
// Both the file layer's open and the folder walk's openat come through here.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Denied(const char* path) {
    const char* list = std::getenv("BANKHAUL_TEST_DENY");
    if (list == nullptr || path == nullptr) return false;
    const std::size_t n = std::strlen(path);
    for (const char* at = list;;) {
        const char* end = std::strchr(at, ':');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        if (length == n && std::strncmp(at, path, n) == 0) return true;
        if (end == nullptr) return false;
        at = end + 1;
    }
}

// A name relative to a folder's handle, as a walk opens the folders below, is judged by the
// folder's path and the name.
bool DeniedAt(int dir, const char* path) {
    if (dir == AT_FDCWD || path == nullptr || path[0] == '/') return Denied(path);
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    char full[8192];
    const ssize_t n = ::readlink(link, full, sizeof full - 1);
    if (n <= 0) return false;
    full[n] = '\0';
    if (std::snprintf(full + n, sizeof full - static_cast<std::size_t>(n), "/%s", path) < 0) {
        return false;
    }
    return Denied(full);
}

// The mode argument is there only when a file may be made.
mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

using Open = int (*)(const char*, int, ...);
using OpenAt = int (*)(int, const char*, int, ...);

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

#define BANKHAUL_DENY_OPEN(name)                            \
    extern "C" int name(const char* path, int flags, ...) { \
        va_list args;                                       \
        va_start(args, flags);                              \
        const mode_t mode = ModeOf(flags, args);            \
        va_end(args);                                       \
        if (Denied(path)) {                                 \
            errno = EACCES;                                 \
            return -1;                                      \
        }                                                   \
        static const Open real = Next<Open>(#name);         \
        return real(path, flags, mode);                     \
    }
#define BANKHAUL_DENY_OPENAT(name)                                   \
    extern "C" int name(int dir, const char* path, int flags, ...) { \
        va_list args;                                                \
        va_start(args, flags);                                       \
        const mode_t mode = ModeOf(flags, args);                     \
        va_end(args);                                                \
        if (DeniedAt(dir, path)) {                                   \
            errno = EACCES;                                          \
            return -1;                                               \
        }                                                            \
        static const OpenAt real = Next<OpenAt>(#name);              \
        return real(dir, path, flags, mode);                         \
    }

BANKHAUL_DENY_OPEN(open)
BANKHAUL_DENY_OPEN(open64)
BANKHAUL_DENY_OPENAT(openat)
BANKHAUL_DENY_OPENAT(openat64)
