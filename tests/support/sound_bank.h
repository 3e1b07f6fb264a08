// A bank for the window's decoding, drum and browser tests: raw 16-bit sounds whose samples
// the tests know, one that cannot be decoded, a percussion instrument and a sound that two
// instruments share.
#pragma once

#include <cstdint>
#include <vector>

#include "support/bank_compiler.h"

namespace bh::test {

struct SoundBank {
    CompiledBank bank;
    // Slot 1: Sound_1_1 (looped, samples 16 to 48), Sound_1_2 (sample type 7).
    // Slot 2: Sound_2_1 (silence). Slot 3: empty.
    // Percussion: Sound_P_1 (drum), Sound_P_2 (the very Sound record of Sound_1_1).
    std::vector<int16_t> looped, silence, drum;
};

// 8000 Hz; Sound_1_1 maps keys 36 to 72 onto 60, Sound_2_1 keys 0 to 127 onto 48.
SoundBank BuildSoundBank();

}  // namespace bh::test
