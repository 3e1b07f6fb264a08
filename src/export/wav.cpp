#include "export/wav.h"

#include <array>

#include "common/file.h"
#include "export/block_write.h"

namespace bh {
namespace {

constexpr std::size_t kHeadSize = 44;
using Head = std::array<uint8_t, kHeadSize>;

void PutTag(Head& head, std::size_t at, const char (&tag)[5]) {
    for (std::size_t k = 0; k < 4; ++k) head[at + k] = static_cast<uint8_t>(tag[k]);
}

void PutLE16(Head& head, std::size_t at, uint16_t v) {
    head[at] = static_cast<uint8_t>(v);
    head[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(Head& head, std::size_t at, uint32_t v) {
    PutLE16(head, at, static_cast<uint16_t>(v));
    PutLE16(head, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void WriteWav(const WavParams& Params, const std::string& FileName,
              std::span<const FileId> inputs) {
    OutputFile file = OutputFile::Create(FileName, inputs);

    // Both products start from the whole bytes per sample, so 12-bit samples count as 1 byte;
    // the unsigned arithmetic gives the modulo 2^32 and 2^16 that the fields hold.
    const uint32_t bytesPerSample = Params.Bits / 8u;
    const uint32_t frameBytes = bytesPerSample * Params.Channels;

    Head head{};
    PutTag(head, 0, "RIFF");
    PutLE32(head, 4, Params.DataLen + 36u);
    PutTag(head, 8, "WAVE");
    PutTag(head, 12, "fmt ");
    PutLE32(head, 16, 16);
    PutLE16(head, 20, Params.FormatTag);
    PutLE16(head, 22, Params.Channels);
    PutLE32(head, 24, Params.Rate);
    PutLE32(head, 28, Params.Rate * frameBytes);
    PutLE16(head, 32, static_cast<uint16_t>(frameBytes));
    PutLE16(head, 34, Params.Bits);
    PutTag(head, 36, "data");
    PutLE32(head, 40, Params.DataLen);

    file.Write(head.data(), kHeadSize);
    WriteBlock(file, Params.Data, Params.DataLen);
    file.Commit();
}

}  // namespace bh
