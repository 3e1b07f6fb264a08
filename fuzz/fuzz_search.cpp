// The search over an arbitrary image; its first four bytes choose the byte order.
#include "common/error.h"
#include "fuzz_support.h"
#include "rom/search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = bh::fuzz::WriteScratch("image.v64", data, size);
    bh::Session session;
    try {
        bh::SearchImage(session, path, [](const std::string&) {});
    } catch (const bh::Error&) {
    }
    return 0;
}
