// A block of sample bytes under a fixed 44-byte RIFF WAVE head; the bytes are not converted.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/file.h"

namespace bh {

struct WavParams {
    const uint8_t* Data = nullptr;
    uint32_t DataLen = 0;
    uint16_t Channels = 1;
    uint16_t Bits = 16;
    uint16_t FormatTag = 1;
    uint32_t Rate = 44100;
};

// The file appears whole under FileName or not at all (OutputFile); inputs as there. Returns
// the size of the file written.
int64_t WriteWav(const WavParams& Params, const OutputPath& FileName,
                 std::span<const FileId> inputs = {});

}  // namespace bh
