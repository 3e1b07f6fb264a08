// The search over an arbitrary image; its first four bytes choose the byte order. The plain
// search of the tests runs on the same image, and any difference between the two is a crash;
// so is any difference between the exact search over the file (mapped, and read in small
// stretches) and the same search over the whole image in memory.
// The plain search measures with MeasureExtent here, as the search does: fuzz_measure holds it
// against MeasureBank, whose walk of every array entry would make an image dense with
// candidates cost seconds.
#include <cstdio>

#include "fuzz_support.h"
#include "support/reference_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = bh::fuzz::WriteScratch("image.v64", data, size);
    static bh::CtlBytes before;
    before.fill(0xA5);
    // Each measured candidate costs the two searches some 0.1 ms here, and an image of a bank
    // header every 8 bytes holds one per 8 bytes: past a cap such an image would take seconds,
    // and more candidates take no path that fewer do not.
    constexpr int32_t kMaxCandidates = 2048;
    const bh::test::SearchOutcome reference = bh::test::ReferenceSearch(
        path, before, -1, int64_t{1} << 26, bh::test::ReferenceMeasure::Extent, kMaxCandidates);
    if (reference.error == "too large" || reference.error == "too many candidates") return 0;
    const bh::test::SearchOutcome real = bh::test::RealSearch(path, before, -1);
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
