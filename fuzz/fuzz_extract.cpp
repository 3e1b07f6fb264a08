// The extraction run over an arbitrary control file and table file, written into a scratch
// folder. Input: one byte of options, two bytes of control file length, then the control
// file's bytes and the table file's bytes.
#include <algorithm>

#include "common/error.h"
#include "common/file.h"
#include "export/extract.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t flags = data[0];
    size_t ctlSize = std::min<size_t>(static_cast<size_t>(data[1]) << 8 | data[2], size - 3);
    const uint8_t* ctl = data + 3;
    const uint8_t* tbl = ctl + ctlSize;
    size_t tblSize = size - 3 - ctlSize;
    // Every sound is a file of its own.
    if (bh::fuzz::SoundsWalked(ctl, ctlSize) > 32) return 0;

    bh::fuzz::ClearScratch();
    std::string ctlPath = bh::fuzz::WriteScratch("bank.ctl", ctl, ctlSize);
    std::string tblPath = bh::fuzz::WriteScratch("bank.tbl", tbl, tblSize);
    bh::ExtractOptions options;
    options.format = static_cast<bh::SampleFormat>(flags % 3);
    options.makeDirs = (flags & 0x10) != 0;
    options.percussion = (flags & 0x20) != 0;
    options.decode = (flags & 0x40) != 0 && options.format == bh::SampleFormat::Wav;

    static const std::string home = bh::CurrentDir();
    bh::ChangeDir(bh::fuzz::ScratchDir());
    bh::Session session;
    try {
        bh::ExtractSamples(session, ctlPath, tblPath, options);
    } catch (const bh::Error&) {
    }
    bh::ChangeDir(home);
    return 0;
}
