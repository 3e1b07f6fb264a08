// A block of sample bytes under a fixed 256-byte AIFF-C head; the bytes are not converted.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/file.h"

namespace bh {

struct AifcParams {
    const uint8_t* Data = nullptr;
    uint32_t DataLen = 0;
    int32_t Channels = 1;       // the file gets the low 16 bits
    uint8_t RateExponent = 14;  // 44100 Hz
};

// The file appears whole under FileName or not at all (OutputFile); inputs as there. Returns
// the size of the file written.
int64_t WriteAifc(const AifcParams& Params, const OutputPath& FileName,
                  std::span<const FileId> inputs = {});

}  // namespace bh
