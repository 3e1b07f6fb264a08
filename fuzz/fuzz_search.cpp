// The search over an arbitrary image; its first four bytes choose the byte order. The plain
// search of the tests runs on the same image, and any difference between the two is a crash;
// so is any difference between the exact search over the file (mapped, and read in small
// stretches) and the same search over the whole image in memory.
#include <cstdio>

#include "fuzz_support.h"
#include "support/reference_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = bh::fuzz::WriteScratch("image.v64", data, size);
    static bh::CtlBytes before;
    before.fill(0xA5);
    const bh::test::SearchOutcome real = bh::test::RealSearch(path, before, -1);
    const bh::test::SearchOutcome reference = bh::test::ReferenceSearch(path, before, -1);
    if (reference.error == "too large") return 0;
    const std::string difference = bh::test::Difference(real, reference);
    if (!difference.empty()) {
        std::fprintf(stderr, "search and reference differ: %s\n", difference.c_str());
        __builtin_trap();
    }
    const std::vector<std::string> exact = bh::test::ReferenceExactLines(path);
    if (bh::test::RealExactLines(path) != exact ||
        bh::test::RealExactLines(path, false, 4096) != exact) {
        std::fprintf(stderr, "the exact search over the file and over the image differ\n");
        __builtin_trap();
    }
    return 0;
}
