#include "export/sound_files.h"

#include <optional>

#include "common/path.h"
#include "common/text.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"

namespace bh {

ExportResult ExportDecodedSounds(const BankModel& model, const WaveDecoder& decode,
                                 std::span<const FileId> inputs,
                                 const std::vector<SoundRef>& sounds, const std::string& folder,
                                 const std::string& prefix,
                                 const std::function<bool(std::size_t done)>& progress) {
    ExportResult result;
    const std::string bankPrefix = model.banks.size() > 1 ? "Bank_" : "";
    for (std::size_t k = 0; k < sounds.size(); ++k) {
        if (progress && !progress(k)) {
            result.cancelled = true;
            return result;
        }
        const SoundRef& ref = sounds[k];
        const BankNode& bank = model.banks[static_cast<std::size_t>(ref.bank)];
        const SoundNode& sound = *model.SoundAt(ref.sound);
        const std::string name =
            prefix + (bankPrefix.empty() ? "" : bankPrefix + Dec(bank.number) + "_") + ref.name;
        const WaveNode* wave = model.Wave(sound.wave);
        DecodedWave decoded;
        SkipReason reason = wave == nullptr ? "no wave table" : decode(*wave, decoded);
        if (!reason.empty()) {
            result.skipped.push_back(name + ": " + reason);
            continue;
        }
        const std::string path = folder + PathSeparator() + name + ".wav";
        // A keymap the model could not reach reads as the zeros the extraction run sees there.
        const KeymapNode* keymap = model.KeymapAt(sound.keymap);
        WritePcmWav(DecodedSoundWav(decoded.samples, bank.rec.SampleRate,
                                    keymap != nullptr ? keymap->rec.KeyBase : uint8_t{0},
                                    decoded.plan.loop),
                    path, inputs);
        result.written.push_back(path);
    }
    if (progress) progress(sounds.size());
    return result;
}

ExportResult ExportDecodedSounds(const BankModel& model, const std::string& ctlPath,
                                 const std::string& tblPath, const std::vector<SoundRef>& sounds,
                                 const std::string& folder,
                                 const std::function<bool(std::size_t done)>& progress) {
    TableFile table(tblPath);
    std::vector<FileId> inputs{table.Id()};
    if (std::optional<FileId> control = IdOf(ctlPath)) inputs.push_back(*control);
    ExportResult result = ExportDecodedSounds(
        model, [&](const WaveNode& wave, DecodedWave& out) { return DecodeWave(wave, table, out); },
        inputs, sounds, folder, "", progress);
    table.Close();
    return result;
}

}  // namespace bh
