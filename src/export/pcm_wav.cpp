#include "export/pcm_wav.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "common/byte_writer.h"
#include "common/file.h"
#include "export/decode.h"

namespace bh {

namespace {

void WriteSamples(OutputFile& file, std::span<const int16_t> samples) {
    if constexpr (std::endian::native == std::endian::little) {
        file.Write({reinterpret_cast<const uint8_t*>(samples.data()), 2 * samples.size()});
    } else {
        const std::size_t perChunk = 32768;
        for (std::size_t done = 0; done < samples.size(); done += perChunk) {
            ByteWriter chunk(Endian::Little);
            chunk.I16s(samples.subspan(done, std::min(perChunk, samples.size() - done)));
            file.Write(chunk.Data().data(), static_cast<int32_t>(chunk.Size()));
        }
    }
}

}  // namespace

uint64_t PcmWavFileSize(uint64_t sampleCount, bool hasLoop) {
    return kPcmWavHeadSize + 2 * sampleCount + kSmplChunkSize - (hasLoop ? 0 : kSmplLoopSize);
}

uint32_t PcmRate(int32_t SampleRate) {
    return SampleRate > 0 ? static_cast<uint32_t>(SampleRate) : 44100;
}

uint32_t UnityNote(uint8_t KeyBase) {
    return KeyBase <= 127 ? KeyBase : 60;
}

PcmWavParams DecodedSoundWav(std::span<const int16_t> samples, int32_t SampleRate, uint8_t KeyBase,
                             const std::optional<LoopRecord>& loop) {
    PcmWavParams params;
    params.samples = samples;
    params.rate = PcmRate(SampleRate);
    params.unityNote = UnityNote(KeyBase);
    params.smpl = true;
    params.loop = loop;
    return params;
}

void WritePcmFormatChunk(ByteWriter& head, uint16_t channels, uint32_t rate) {
    const std::size_t fmt = head.BeginChunk("fmt ");
    head.U16(1);  // PCM
    head.U16(channels);
    head.U32(rate);
    head.U32(rate * 2u * channels);                  // bytes a second
    head.U16(static_cast<uint16_t>(2u * channels));  // bytes a frame
    head.U16(16);
    head.EndChunk(fmt);
}

int64_t WritePcmWav(const PcmWavParams& Params, const OutputPath& FileName,
                    std::span<const FileId> inputs) {
    const auto dataSize = static_cast<uint32_t>(2 * Params.samples.size());

    const bool smpl = Params.smpl || Params.loop.has_value();
    const uint32_t following =
        dataSize + (smpl ? kSmplChunkSize - (Params.loop ? 0 : kSmplLoopSize) : 0);
    ByteWriter head(Endian::Little);
    const std::size_t riff = head.BeginChunk("RIFF");
    head.Tag("WAVE");
    WritePcmFormatChunk(head, 1, Params.rate);
    const std::size_t data = head.BeginChunk("data");
    head.EndChunk(data, dataSize);
    head.EndChunk(riff, following);

    OutputFile file = OutputFile::Create(FileName, inputs);
    file.Write(head.Data().data(), static_cast<int32_t>(head.Size()));
    WriteSamples(file, Params.samples);
    if (smpl) {
        ByteWriter chunk(Endian::Little);
        const std::size_t at = chunk.BeginChunk("smpl");
        chunk.Zeros(8);  // manufacturer, product
        chunk.U32(Params.rate != 0 ? 1000000000 / Params.rate : 0);
        chunk.U32(Params.unityNote);
        chunk.Zeros(12);  // pitch fraction, SMPTE format and offset
        chunk.U32(Params.loop ? 1 : 0);
        chunk.Zeros(4);  // sampler data
        if (const std::optional<LoopRecord>& loop = Params.loop) {
            chunk.Zeros(8);  // the loop's id, its type (forward)
            chunk.U32(loop->start);
            chunk.U32(loop->end - 1);  // the chunk names the loop's last sample
            chunk.U32(0);              // fraction
            // The chunk counts plays, 0 for endless; the bank counts the jumps back.
            chunk.U32(loop->count == kEndlessLoop ? 0 : loop->count + 1);
        }
        chunk.EndChunk(at);
        file.Write(chunk.Data().data(), static_cast<int32_t>(chunk.Size()));
    }
    file.Commit();
    return file.Written();
}

}  // namespace bh
