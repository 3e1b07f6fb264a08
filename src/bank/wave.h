// The records a wave table points at: the ADPCM predictor codebook and the loop. They are read
// by the model, the decoder and the table locator alike.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "bank/records.h"

namespace bh {

constexpr uint8_t kTypAdpcm = 0;
constexpr uint8_t kTypRaw16 = 1;

// The predictor coefficients of a sound, in Q11: coefficient (p, k, i) multiplies the k-th of
// the `order` last samples for output i of a half frame, under predictor p.
struct Codebook {
    int32_t order = 0;
    int32_t predictors = 0;
    std::vector<int16_t> coefs;  // predictors x order x 8, filled only for a valid book

    int32_t Coef(int32_t p, int32_t k, int32_t i) const {
        return coefs[static_cast<std::size_t>((p * order + k) * 8 + i)];
    }
};

constexpr int32_t kMaxOrder = 8;
constexpr int32_t kMaxPredictors = 16;
constexpr int32_t kBookHeadSize = 8;  // then 16 bytes per order and predictor

// Reads the record at offset (s32 order, s32 predictor count, then the coefficients, all
// big-endian); coefficients are read only when order and count are valid.
Codebook ReadCodebook(ByteView image, int32_t offset);
bool IsValid(const Codebook& book);
// The record's size in the file; the head alone for an invalid book.
int32_t CodebookSize(const Codebook& book);

// The hardware's player shifts residuals by at most 12; some game data holds larger scales.
constexpr int32_t kMaxAdpcmScale = 12;

// Decodes one half (8 samples) of a 9-byte ADPCM frame, as the player does: prev holds the 8
// samples before the half and becomes its output, which also goes to out when given. The
// frame's predictor index (the header's low nibble) must be one that the valid book holds.
// Inline: the decoder runs it for every half of every sound, and the table locator at every
// place of an image.
inline void DecodeAdpcmHalf(const uint8_t* frame, int32_t half, const Codebook& book,
                            std::array<int32_t, 8>& prev, int16_t* out = nullptr) {
    const int32_t shift = std::min<int32_t>(frame[0] >> 4, kMaxAdpcmScale);
    const int32_t p = frame[0] & 0x0F;
    const int32_t order = book.order;
    std::array<int32_t, 8> r{};
    for (int32_t i = 0; i < 8; ++i) {
        const uint8_t byte = frame[1 + 4 * half + i / 2];
        const int32_t nibble = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
        r[i] = (nibble >= 8 ? nibble - 16 : nibble) * (1 << shift);
    }
    std::array<int32_t, 8> next{};
    for (int32_t i = 0; i < 8; ++i) {
        int64_t acc = int64_t{r[i]} * 2048;
        for (int32_t k = 0; k < order; ++k)
            acc += int64_t{book.Coef(p, k, i)} * prev[8 - order + k];
        for (int32_t j = 0; j < i; ++j) acc += int64_t{r[j]} * book.Coef(p, order - 1, i - j - 1);
        // The shift is arithmetic: it rounds toward minus infinity.
        next[i] = static_cast<int32_t>(std::clamp<int64_t>(acc >> 11, -32768, 32767));
        if (out != nullptr) out[i] = static_cast<int16_t>(next[i]);
    }
    prev = next;
}

// A sound's loop in samples: from start up to end (exclusive), played count more times, or
// without end for 0xFFFFFFFF. An ADPCM loop record goes on with the decoder's state at the
// loop start: the 16 samples of the frame that holds it.
struct LoopRecord {
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t count = 0;
};

constexpr uint32_t kEndlessLoop = 0xFFFFFFFF;
constexpr int32_t kLoopHeadSize = 12;
constexpr int32_t kLoopStateSamples = 16;
constexpr int32_t kAdpcmLoopSize = kLoopHeadSize + 2 * kLoopStateSamples;
using LoopState = std::array<int16_t, kLoopStateSamples>;

LoopRecord ReadLoop(ByteView image, int32_t offset);
LoopState ReadLoopState(ByteView image, int32_t offset);
// The loop record's size for a wave table of kind Typ.
int32_t LoopSize(uint8_t Typ);

}  // namespace bh
