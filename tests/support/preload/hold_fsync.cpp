// Loaded into a child program with LD_PRELOAD: its fsync never returns, so the child waits with
// its output's temporary file open, written and not yet renamed, for as long as the test needs,
// until a signal ends it. OutputFile flushes before it replaces an older file.

// Declared here rather than taken from <unistd.h>, whose fsync carries attributes of its own.
extern "C" int pause();

extern "C" int fsync(int) {
    for (;;) pause();
}
