// Banks for the decoding run: sounds whose table bytes and codebook and loop records the test
// chooses, and the PCM WAV files they must decode to, formed apart from the writer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "support/builders.h"

namespace bh::test {

struct SoundData {
    ByteVec stretch;  // the sound's table bytes; its Len is their count
    ByteVec book;     // a record appended to the control data; empty: the plan's offset stays
    ByteVec loop;     // likewise
};

// sounds[k] belongs to the k-th present sound of plan in walk order; sounds beyond it keep
// the builder's pattern.
BuiltBank BuildDecodeBank(BankSpec plan, const std::vector<SoundData>& sounds);

// Where the WaveTable of sound j of instrument i lies in a built bank's control data.
std::size_t WaveTableOffset(const BuiltBank& bank, int i, int j);

struct WavLoop {
    uint32_t start, end;  // end is one past the loop's last sample
    uint32_t playCount;   // as the smpl chunk stores it
    uint32_t note;
};

// A decoded sound's file: its "smpl" chunk names the unity note (the loop's, or note), and
// the loop when there is one.
ByteVec PcmWavFile(uint32_t rate, const std::vector<int16_t>& samples,
                   const std::optional<WavLoop>& loop = std::nullopt, uint32_t note = 60);

}  // namespace bh::test
