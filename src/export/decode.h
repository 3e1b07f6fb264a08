// Decoding of a sound's table bytes into 16-bit samples: the 4-bit ADPCM that most banks hold
// (Typ 0) and raw big-endian 16-bit samples (Typ 1). Sounds that cannot be decoded are not
// errors of the run: each function says why in a short text, and the run passes the sound over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "bank/records.h"
#include "bank/wave.h"

namespace bh {

// Why a sound is not written; empty when it can be.
using SkipReason = std::string;

// One ADPCM frame: a header byte (scale exponent, predictor index) and 16 4-bit residuals.
constexpr int32_t kFrameBytes = 9;
constexpr int32_t kFrameSamples = 16;

// Decodes the floor(size / 9) whole frames of stretch; the bytes after them are ignored. A
// frame whose predictor index the book does not hold ends the decoding with its reason, frames
// counted from 1. The book must be valid.
[[nodiscard]] SkipReason DecodeAdpcm(std::span<const uint8_t> stretch, const Codebook& book,
                                     std::vector<int16_t>& samples);

// Big-endian sample pairs; an odd last byte is dropped.
std::vector<int16_t> DecodeRaw16(std::span<const uint8_t> stretch);

// Whether the loop goes into the file: a loop that plays no time or lies outside the samples
// is dropped.
bool LoopWritten(const LoopRecord& loop, uint64_t sampleCount);

// Samples that a stretch of len bytes decodes to (a negative len gives none).
uint64_t DecodedSampleCount(uint8_t Typ, int32_t len);

// What decoding a sound needs, settled from control data before any sample byte is read.
struct DecodePlan {
    uint8_t Typ = 0;
    Codebook book;  // ADPCM only
    uint64_t sampleCount = 0;
    std::optional<LoopRecord> loop;  // the loop the decoded WAV file carries
};

// Checks, in this order, the kind, the book and the size of the file to be written, and fills
// plan when the sound can be written.
[[nodiscard]] SkipReason PlanDecode(ByteView image, const WaveTable& wave, DecodePlan& plan);

// The same checks for a wave table of the bank model.
[[nodiscard]] SkipReason PlanDecode(const WaveNode& wave, DecodePlan& plan);

// Decodes the sound's stretch (its Len bytes) as planned.
[[nodiscard]] SkipReason DecodeStretch(const DecodePlan& plan, std::span<const uint8_t> stretch,
                                       std::vector<int16_t>& samples);

class TableFile;

struct DecodedWave {
    DecodePlan plan;  // plan.loop: the loop that extract --decode writes, if any
    std::vector<int16_t> samples;
};

// A wave table of the model decoded exactly as extract --decode decodes it, or why not. Unlike
// the extraction run, a stretch outside the table file is a reason too, not an error: exports
// of a whole bank leave such a sound out and go on. File errors still throw.
[[nodiscard]] SkipReason DecodeWave(const WaveNode& wave, TableFile& table, DecodedWave& out);
// The same from the table's bytes at hand (a bank's table inside an image).
[[nodiscard]] SkipReason DecodeWave(const WaveNode& wave, std::span<const uint8_t> table,
                                    DecodedWave& out);

}  // namespace bh
