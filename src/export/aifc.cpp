#include "export/aifc.h"

#include <array>

#include "common/byte_writer.h"
#include "common/file.h"

namespace bh {
namespace {

// 44100.0 as an 80-bit extended number; byte 1 is the low byte of the exponent, so the rate
// halves with each step the caller takes down from 14.
constexpr std::array<uint8_t, 10> kRate = {0x40, 14, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

}  // namespace

int64_t WriteAifc(const AifcParams& Params, const OutputPath& FileName,
                  std::span<const FileId> inputs) {
    OutputFile file = OutputFile::Create(FileName, inputs);

    // Only the two sizes, the channel count and the rate byte vary: the frame count (1009) and
    // the sample size (16) stay fixed whatever the data's length.
    ByteWriter head(Endian::Big);
    const std::size_t form = head.BeginChunk("FORM");
    head.Tag("AIFC");

    const std::size_t comm = head.BeginChunk("COMM");
    head.U16(static_cast<uint16_t>(Params.Channels));
    head.U32(1009);
    head.U16(16);
    std::array<uint8_t, 10> rate = kRate;
    rate[1] = Params.RateExponent;
    head.Bytes(rate);
    head.Tag("VAPC");
    head.U8(11);
    head.Tag("VADPCM ~4-1");
    head.EndChunk(comm);

    const std::size_t inst = head.BeginChunk("INST");
    head.Zeros(20);
    head.EndChunk(inst);

    const std::size_t appl = head.BeginChunk("APPL");
    head.Tag("stoc");
    head.U8(11);
    head.Tag("VADPCMCODES");
    head.U16(1);
    head.U16(2);
    head.U16(6);
    head.Zeros(128);
    head.EndChunk(appl);

    const std::size_t ssnd = head.BeginChunk("SSND");
    head.U32(0);  // offset
    head.U32(0);  // block size
    head.EndChunk(ssnd, Params.DataLen);
    head.EndChunk(form, Params.DataLen);

    file.Write(head.Data().data(), static_cast<int32_t>(head.Size()));
    file.Write(std::span(Params.Data, Params.DataLen));
    file.Commit();
    return file.Written();
}

}  // namespace bh
