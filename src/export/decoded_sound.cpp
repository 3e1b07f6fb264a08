// The decoding run's writer for one sound: from its wave table to a playable WAV file, or the
// reason it is passed over.
#include <vector>

#include "export/decode.h"
#include "export/extract.h"
#include "export/pcm_wav.h"

namespace bh {

std::optional<std::string> WriteDecodedSound(const SoundJob& job) {
    const CtlView image = job.session.Image();
    Records& rec = job.session.current;

    // Everything that needs no sample byte is settled first, so that a sound passed over
    // costs neither a read nor the memory for its stretch.
    DecodePlan plan;
    if (SkipReason reason = PlanDecode(image, rec.waveTable, plan); !reason.empty()) {
        return reason;
    }

    std::vector<int16_t> samples;
    {
        const std::vector<uint8_t> stretch = job.readStretch();
        if (SkipReason reason = DecodeStretch(plan, stretch, samples); !reason.empty()) {
            return reason;
        }
    }

    ReadKeymap(image, rec.keymap, rec.sound.KeyMap);
    const PcmWavParams params =
        DecodedSoundWav(samples, rec.bank.SampleRate, rec.keymap.KeyBase, plan.loop);
    OutputPath file = job.name;
    file.name += ".wav";
    const int64_t size = WritePcmWav(params, file, job.inputs);
    if (job.fileSize) *job.fileSize = size;
    return std::nullopt;
}

}  // namespace bh
