// Loaded into a child program with LD_PRELOAD: its flushes never return, so the child waits with
// its output's temporary file open, written and not yet renamed, for as long as the test needs,
// until a signal ends it. OutputFile flushes before it replaces an older file, alone or with the
// other files of its batch.

// Declared here rather than taken from <unistd.h>, whose declarations carry attributes of their
// own.
extern "C" int pause();

namespace {
[[noreturn]] void Hold() {
    for (;;) pause();
}
}  // namespace

extern "C" int fsync(int) {
    Hold();
}

extern "C" int fdatasync(int) {
    Hold();
}

extern "C" int syncfs(int) {
    Hold();
}
