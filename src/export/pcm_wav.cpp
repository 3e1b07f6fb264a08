#include "export/pcm_wav.h"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "common/file.h"
#include "export/decode.h"

namespace bh {

namespace {

void PutLE16(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* at, uint32_t v) {
    PutLE16(at, v & 0xFFFF);
    PutLE16(at + 2, v >> 16);
}

void PutTag(uint8_t* at, const char (&tag)[5]) {
    std::copy(tag, tag + 4, at);
}

// File::Write takes a signed 32-bit count, and the samples of a large sound pass that.
constexpr std::size_t kMaxWriteBytes = std::size_t{1} << 30;

void WriteSamples(OutputFile& file, std::span<const int16_t> samples) {
    const std::size_t perWrite = kMaxWriteBytes / 2;
    if constexpr (std::endian::native == std::endian::little) {
        for (std::size_t done = 0; done < samples.size(); done += perWrite) {
            std::size_t n = std::min(perWrite, samples.size() - done);
            file.Write(samples.data() + done, static_cast<int32_t>(2 * n));
        }
    } else {
        const std::size_t perChunk = 32768;
        std::vector<uint8_t> chunk(2 * perChunk);
        for (std::size_t done = 0; done < samples.size(); done += perChunk) {
            std::size_t n = std::min(perChunk, samples.size() - done);
            for (std::size_t k = 0; k < n; ++k) {
                PutLE16(&chunk[2 * k], static_cast<uint16_t>(samples[done + k]));
            }
            file.Write(chunk.data(), static_cast<int32_t>(2 * n));
        }
    }
}

}  // namespace

uint64_t PcmWavFileSize(uint64_t sampleCount, bool hasLoop) {
    return kPcmWavHeadSize + 2 * sampleCount + (hasLoop ? kSmplChunkSize : 0);
}

uint32_t PcmRate(int32_t SampleRate) {
    return SampleRate > 0 ? static_cast<uint32_t>(SampleRate) : 44100;
}

uint32_t UnityNote(uint8_t KeyBase) {
    return KeyBase <= 127 ? KeyBase : 60;
}

void WritePcmWav(const PcmWavParams& Params, const std::string& FileName,
                 std::span<const FileId> inputs) {
    const auto dataSize = static_cast<uint32_t>(2 * Params.Samples.size());
    const auto fileSize =
        static_cast<uint32_t>(PcmWavFileSize(Params.Samples.size(), Params.HasLoop));

    std::array<uint8_t, kPcmWavHeadSize> head{};
    PutTag(&head[0], "RIFF");
    PutLE32(&head[4], fileSize - 8);
    PutTag(&head[8], "WAVE");
    PutTag(&head[12], "fmt ");
    PutLE32(&head[16], 16);
    PutLE16(&head[20], 1);  // PCM
    PutLE16(&head[22], 1);  // mono
    PutLE32(&head[24], Params.Rate);
    PutLE32(&head[28], Params.Rate * 2);
    PutLE16(&head[32], 2);
    PutLE16(&head[34], 16);
    PutTag(&head[36], "data");
    PutLE32(&head[40], dataSize);

    OutputFile file = OutputFile::Create(FileName, inputs);
    file.Write(head.data(), static_cast<int32_t>(head.size()));
    WriteSamples(file, Params.Samples);
    if (Params.HasLoop) {
        // Manufacturer, product, pitch fraction, SMPTE format and offset, the loop's id, type
        // (forward) and fraction, and the sampler data all stay 0.
        std::array<uint8_t, kSmplChunkSize> smpl{};
        PutTag(&smpl[0], "smpl");
        PutLE32(&smpl[4], kSmplChunkSize - 8);
        PutLE32(&smpl[16], Params.Rate != 0 ? 1000000000 / Params.Rate : 0);
        PutLE32(&smpl[20], Params.UnityNote);
        PutLE32(&smpl[36], 1);  // one loop
        PutLE32(&smpl[52], Params.LoopStart);
        PutLE32(&smpl[56], Params.LoopEnd - 1);  // the chunk names the loop's last sample
        // The chunk counts plays, 0 for endless; the bank counts the jumps back.
        PutLE32(&smpl[64], Params.LoopCount == kEndlessLoop ? 0 : Params.LoopCount + 1);
        file.Write(smpl.data(), static_cast<int32_t>(smpl.size()));
    }
    file.Commit();
}

}  // namespace bh
