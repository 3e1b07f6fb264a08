// The extraction run over an arbitrary control file and table file, written into a scratch
// folder. Input: one byte of options, two bytes of control file length, then the control
// file's bytes and the table file's bytes.
#include <algorithm>

#include "common/error.h"
#include "common/file.h"
#include "export/extract.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::BankInput in;
    if (!bh::fuzz::SplitBankInput(data, size, in)) return 0;
    const auto [flags, ctl, ctlSize, tbl, tblSize] = in;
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
