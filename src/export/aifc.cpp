#include "export/aifc.h"

#include <array>

#include "common/file.h"
#include "export/block_write.h"

namespace bh {
namespace {

constexpr std::size_t kHeadSize = 256;
using Head = std::array<uint8_t, kHeadSize>;

// 44100.0 as an 80-bit extended number; byte 1 is the low byte of the exponent, so the rate
// halves with each step the caller takes down from 14.
constexpr std::array<uint8_t, 10> kRate = {0x40, 14, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

void PutText(Head& head, std::size_t at, const char* text, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) head[at + k] = static_cast<uint8_t>(text[k]);
}

void PutBE16(Head& head, std::size_t at, uint16_t v) {
    head[at] = static_cast<uint8_t>(v >> 8);
    head[at + 1] = static_cast<uint8_t>(v);
}

void PutBE32(Head& head, std::size_t at, uint32_t v) {
    PutBE16(head, at, static_cast<uint16_t>(v >> 16));
    PutBE16(head, at + 2, static_cast<uint16_t>(v));
}

}  // namespace

void WriteAifc(const AifcParams& Params, const std::string& FileName,
               std::span<const FileId> inputs) {
    OutputFile file = OutputFile::Create(FileName, inputs);

    // Only the two sizes, the channel count and the rate byte vary: the frame count (1009) and
    // the sample size (16) stay fixed whatever the data's length.
    Head head{};
    PutText(head, 0, "FORM", 4);
    PutBE32(head, 4, Params.DataLen + 248u);
    PutText(head, 8, "AIFC", 4);

    PutText(head, 12, "COMM", 4);
    PutBE32(head, 16, 34);
    PutBE16(head, 20, static_cast<uint16_t>(Params.Channels));
    PutBE32(head, 22, 1009);
    PutBE16(head, 26, 16);
    for (std::size_t k = 0; k < kRate.size(); ++k) head[28 + k] = kRate[k];
    head[29] = Params.RateExponent;
    PutText(head, 38, "VAPC", 4);
    head[42] = 11;
    PutText(head, 43, "VADPCM ~4-1", 11);

    PutText(head, 54, "INST", 4);
    PutBE32(head, 58, 20);  // its 20 bytes stay zero

    PutText(head, 82, "APPL", 4);
    PutBE32(head, 86, 150);
    PutText(head, 90, "stoc", 4);
    head[94] = 11;
    PutText(head, 95, "VADPCMCODES", 11);
    PutBE16(head, 106, 1);
    PutBE16(head, 108, 2);
    PutBE16(head, 110, 6);  // the 128 bytes after it stay zero

    PutText(head, 240, "SSND", 4);
    PutBE32(head, 244, Params.DataLen + 8u);  // offset and block size stay zero

    file.Write(head.data(), kHeadSize);
    WriteBlock(file, Params.Data, Params.DataLen);
    file.Commit();
}

}  // namespace bh
