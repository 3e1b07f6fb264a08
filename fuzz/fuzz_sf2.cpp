// The SoundFont and SFZ mapping over an arbitrary control file and table file: whatever the
// records say, every zone names a sample that exists and the file's sizes add up. Input: one
// byte of options, two bytes of control file length, then the control file's bytes and the
// table file's bytes.
#include <algorithm>
#include <cstdlib>

#include "bank/model.h"
#include "common/error.h"
#include "export/sf2.h"
#include "export/sfz.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bh::fuzz::BankInput in;
    if (!bh::fuzz::SplitBankInput(data, size, in)) return 0;
    const auto [flags, ctl, ctlSize, tbl, tblSize] = in;
    // Shared records make a zone per reference: 128 banks of 128 instruments of 128 sounds
    // could name two million from a few bytes.
    const bh::BankModel model = bh::ReadBankModel({ctl, ctlSize});
    std::size_t references = 0;
    for (const bh::BankNode& bank : model.banks) {
        for (const bh::InstrumentSlot& slot : bh::InstrumentSlots(bank)) {
            references += model.Instrument(slot.index)->sounds.size();
        }
    }
    if (references > 2048) return 0;

    bh::fuzz::ClearScratch();
    const std::string ctlPath = bh::fuzz::WriteScratch("bank.ctl", ctl, ctlSize);
    const std::string tblPath = bh::fuzz::WriteScratch("bank.tbl", tbl, tblSize);
    bh::InstrumentOptions options;
    options.keyPerSound = (flags & 1) != 0;
    try {
        bh::SamplerInstruments instruments = bh::CollectInstruments(ctlPath, tblPath, options, {});
        bh::FitSoundFontLists(instruments, {});
        for (const bh::SamplerPreset& p : instruments.presets) {
            for (const bh::SamplerZone& z : p.zones) {
                if (z.sample < 0 ||
                    static_cast<std::size_t>(z.sample) >= instruments.samples.size())
                    std::abort();
                if (z.keyLo > z.keyHi || z.velLo > z.velHi || z.keyHi > 127 || z.velHi > 127)
                    std::abort();
            }
            (void)bh::SfzText(p, instruments, "samples");
        }
        const std::vector<uint8_t> bytes = bh::SoundFontBytes(instruments, "fuzz");
        const uint32_t riff =
            bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
        if (riff + 8u != bytes.size()) std::abort();
        if ((flags & 2) != 0) {
            bh::ExportSfz(ctlPath, tblPath, bh::fuzz::ScratchDir() + "/sfz", options, {});
        }
    } catch (const bh::Error&) {
    }
    return 0;
}
