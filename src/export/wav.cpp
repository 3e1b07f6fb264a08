#include "export/wav.h"

#include "common/byte_writer.h"
#include "common/file.h"

namespace bh {

int64_t WriteWav(const WavParams& Params, const OutputPath& FileName,
                 std::span<const FileId> inputs) {
    OutputFile file = OutputFile::Create(FileName, inputs);

    // Both products start from the whole bytes per sample, so 12-bit samples count as 1 byte;
    // the unsigned arithmetic gives the modulo 2^32 and 2^16 that the fields hold.
    const uint32_t bytesPerSample = Params.Bits / 8u;
    const uint32_t frameBytes = bytesPerSample * Params.Channels;

    ByteWriter head(Endian::Little);
    const std::size_t riff = head.BeginChunk("RIFF");
    head.Tag("WAVE");
    const std::size_t fmt = head.BeginChunk("fmt ");
    head.U16(Params.FormatTag);
    head.U16(Params.Channels);
    head.U32(Params.Rate);
    head.U32(Params.Rate * frameBytes);
    head.U16(static_cast<uint16_t>(frameBytes));
    head.U16(Params.Bits);
    head.EndChunk(fmt);
    const std::size_t data = head.BeginChunk("data");
    head.EndChunk(data, Params.DataLen);
    head.EndChunk(riff, Params.DataLen);

    file.Write(head.Data().data(), static_cast<int32_t>(head.Size()));
    file.Write(std::span(Params.Data, Params.DataLen));
    file.Commit();
    return file.Written();
}

}  // namespace bh
