#include "support/sound_bank.h"

namespace bh::test {

SoundBank BuildSoundBank() {
    SoundBank s;
    s.looped.assign(32, 0);
    for (int k = 0; k < 32; ++k) s.looped.push_back(k % 2 == 0 ? 20000 : -20000);
    s.silence.assign(32, 0);
    for (int k = 0; k < 16; ++k) s.drum.push_back(static_cast<int16_t>(1000 * (k - 8)));

    CompilerPlan plan;
    plan.waves = {{.adpcm = false, .samples = s.looped, .loop = LoopRecord{16, 48, kEndlessLoop}},
                  {.adpcm = false, .samples = {1, 2, 3, 4}},
                  {.adpcm = false, .samples = s.silence},
                  {.adpcm = false, .samples = s.drum}};
    plan.keymaps = {{.keyMin = 36, .keyMax = 72, .keyBase = 60}, {.keyBase = 48}, {}};
    plan.envelopes = {{}};
    plan.sounds = {{.keymap = 0, .wave = 0},
                   {.keymap = 2, .wave = 1},
                   {.keymap = 1, .wave = 2},
                   {.keymap = 2, .wave = 3}};
    plan.instruments = {{.sounds = {0, 1}}, {.sounds = {2}}, {.sounds = {3, 0}}};
    plan.banks = {{.sampleRate = 8000, .instruments = {0, 1, kNoRecord}, .percussion = 2}};
    s.bank = CompileBank(plan);
    // No compiler writes a kind the decoder does not know: Typ follows Base and Len.
    s.bank.ctl.at(static_cast<std::size_t>(s.bank.waveAt[1]) + 8) = 7;
    return s;
}

}  // namespace bh::test
