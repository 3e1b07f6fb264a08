// Loaded into a child program with LD_PRELOAD: in a thread whose last file opened is the path in
// BANKHAUL_TEST_FAIL_AFTER, an allocation of BANKHAUL_TEST_FAIL_SIZE bytes throws std::bad_alloc,
// as when memory runs out in the middle of one image's work and not in another's.
#undef _FORTIFY_SOURCE
#include <dlfcn.h>
#include <fcntl.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

thread_local bool failing = false;

void Opened(const char* path) {
    const char* chosen = std::getenv("BANKHAUL_TEST_FAIL_AFTER");
    failing = chosen != nullptr && path != nullptr && std::strcmp(chosen, path) == 0;
}

std::size_t FailSize() {
    const char* size = std::getenv("BANKHAUL_TEST_FAIL_SIZE");
    return size != nullptr ? static_cast<std::size_t>(std::strtoull(size, nullptr, 10)) : 0;
}

using Open = int (*)(const char*, int, ...);

}  // namespace

#define BANKHAUL_NOTE_OPEN(name)                                                       \
    extern "C" int name(const char* path, int flags, ...) {                            \
        va_list args;                                                                  \
        va_start(args, flags);                                                         \
        const int mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, int) : 0; \
        va_end(args);                                                                  \
        Opened(path);                                                                  \
        static const Open real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, #name));    \
        return real(path, flags, mode);                                                \
    }
BANKHAUL_NOTE_OPEN(open)
BANKHAUL_NOTE_OPEN(open64)

void* operator new(std::size_t n) {
    if (failing && n == FailSize()) throw std::bad_alloc();
    void* p = std::malloc(n != 0 ? n : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
