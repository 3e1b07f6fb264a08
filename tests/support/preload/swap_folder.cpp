// Loaded into a child program with LD_PRELOAD: just before the child creates its first new file
// (an open with O_CREAT | O_EXCL, as every temporary file is made), the folder named by
// BANKHAUL_SWAP_FOLDER is moved aside and a symbolic link to BANKHAUL_SWAP_TARGET takes its name.
// That is the moment a user who may write into the output tree would choose: after the run has
// made and checked the folder, before it writes into it.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

namespace {

bool swapped = false;

void SwapOnce(int flags) {
    if (swapped || (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL)) return;
    const char* folder = getenv("BANKHAUL_SWAP_FOLDER");
    const char* target = getenv("BANKHAUL_SWAP_TARGET");
    if (folder == nullptr || target == nullptr) return;
    swapped = true;
    const std::string aside = std::string(folder) + ".moved";
    if (rename(folder, aside.c_str()) != 0 || symlink(target, folder) != 0) _exit(99);
}

mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    SwapOnce(flags);
    static auto next = Next<int (*)(const char*, int, ...)>("open");
    return next(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    SwapOnce(flags);
    static auto next = Next<int (*)(const char*, int, ...)>("open64");
    return next(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    SwapOnce(flags);
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat");
    return next(dir, path, flags, mode);
}

extern "C" int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    SwapOnce(flags);
    static auto next = Next<int (*)(int, const char*, int, ...)>("openat64");
    return next(dir, path, flags, mode);
}
