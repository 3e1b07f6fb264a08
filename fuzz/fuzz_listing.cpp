// The listing of an arbitrary control file.
#include "bank/listing.h"
#include "common/error.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every sound is some thirty lines of text; past 64 they only repeat the paths of the first.
    if (bh::fuzz::SoundsWalked(data, size) > 64) return 0;
    std::string path = bh::fuzz::WriteScratch("bank.ctl", data, size);
    bh::Session session;
    try {
        bh::ListControlFile(session, path, [](const std::string&) {});
    } catch (const bh::Error&) {
    }
    return 0;
}
