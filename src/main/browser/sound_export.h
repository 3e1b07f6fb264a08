// The browser's export: chosen sounds of a bank model decoded into playable WAV files, as
// extract --decode writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bank/model.h"
#include "export/decode.h"
#include "export/pcm_wav.h"
#include "main/browser/sound_tree.h"

namespace bh {

// The WAV that extract --decode writes for a decoded sound of the model's bank.
PcmWavParams DecodedWavParams(const BankModel& model, const BankNode& bank, const SoundNode& sound,
                              const DecodedWave& decoded);

struct ExportResult {
    std::vector<std::string> written;  // full paths, in order
    std::vector<std::string> skipped;  // "Sound_I_J: reason"
    bool cancelled = false;
};

// Writes each sound as folder/<name>.wav, where the name carries "Bank_B_" in front when the
// model has more than one bank. A sound that cannot be decoded is passed over with its reason;
// file errors end the export, and no output replaces the control or the table file. progress(done)
// is called before each sound and after the last, and returns false to stop.
ExportResult ExportDecodedSounds(const BankModel& model, const std::string& ctlPath,
                                 const std::string& tblPath, const std::vector<SoundRef>& sounds,
                                 const std::string& folder,
                                 const std::function<bool(std::size_t done)>& progress);

}  // namespace bh
