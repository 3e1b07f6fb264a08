// The export of chosen sounds of a bank model as playable WAV files, as extract --decode writes
// them; the sound browsers of both windows and the tests call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "common/file.h"
#include "export/decode.h"

namespace bh {

// A sound as a browser shows it: where it hangs, and the name the export gives its file.
struct SoundRef {
    int32_t bank = kNone;   // into BankModel::banks
    int32_t sound = kNone;  // into BankModel::sounds
    std::string name;       // "Sound_3_2", "Sound_P_1"
    bool operator==(const SoundRef&) const = default;
};

struct ExportResult {
    std::vector<std::string> written;  // full paths, in order
    std::vector<std::string> skipped;  // "Sound_I_J: reason"
    bool cancelled = false;
};

// Decodes a wave table of the model, or says why it cannot.
using WaveDecoder = std::function<SkipReason(const WaveNode& wave, DecodedWave& out)>;

// Each sound as folder/<prefix><name>.wav, with "Bank_B_" before the name when the model has
// more than one bank. A sound that cannot be decoded is passed over with its reason; file errors
// end the export, and no output replaces one of inputs. progress(done) is called before each
// sound and after the last, and returns false to stop.
ExportResult ExportDecodedSounds(const BankModel& model, const WaveDecoder& decode,
                                 std::span<const FileId> inputs,
                                 const std::vector<SoundRef>& sounds, const std::string& folder,
                                 const std::string& prefix,
                                 const std::function<bool(std::size_t done)>& progress);

// The same for a control file and its table file, neither of which is replaced.
ExportResult ExportDecodedSounds(const BankModel& model, const std::string& ctlPath,
                                 const std::string& tblPath, const std::vector<SoundRef>& sounds,
                                 const std::string& folder,
                                 const std::function<bool(std::size_t done)>& progress);

}  // namespace bh
