#include "main/sound_bank.h"

#include "bank/wave.h"
#include "support/decode_bank.h"
#include "support/vadpcm_encoder.h"

namespace bh::test {
namespace {

uint32_t BE32At(const ByteVec& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

}  // namespace

SoundBank BuildSoundBank() {
    SoundBank s;
    s.looped.assign(32, 0);
    for (int k = 0; k < 32; ++k) s.looped.push_back(k % 2 == 0 ? 20000 : -20000);
    s.silence.assign(32, 0);
    for (int k = 0; k < 16; ++k) s.drum.push_back(static_cast<int16_t>(1000 * (k - 8)));

    BankSpec plan;
    plan.sampleRate = 8000;
    plan.instruments.resize(3);
    plan.instruments[0].sounds.resize(2);
    plan.instruments[0].sounds[0].typ = kTypRaw16;
    plan.instruments[0].sounds[0].keymap = {0, 127, 36, 72, 60, 0};
    plan.instruments[0].sounds[1].typ = 7;
    plan.instruments[1].sounds.resize(1);
    plan.instruments[1].sounds[0].typ = kTypRaw16;
    plan.instruments[1].sounds[0].keymap.keyBase = 48;
    plan.instruments[2].sounds.resize(2);
    plan.instruments[2].sounds[0].typ = kTypRaw16;
    plan.instruments[2].sounds[1].typ = kTypRaw16;
    s.bank =
        BuildDecodeBank(plan, {{Raw16Bytes(s.looped), {}, LoopRecordBytes(16, 48, kEndlessLoop)},
                               {ByteVec(9), {}, {}},
                               {Raw16Bytes(s.silence), {}, {}},
                               {Raw16Bytes(s.drum), {}, {}},
                               {Raw16Bytes({1, 2}), {}, {}}});

    // The bank at 16 holds Percussion at 24 and InstArray from 28; an instrument its
    // SoundArray from its offset 16. Slot 3 becomes the percussion instrument, and its second
    // sound the first sound of slot 1.
    Bytes b{s.bank.ctl};
    const uint32_t inst1 = BE32At(b.data, 28);
    const uint32_t inst3 = BE32At(b.data, 36);
    b.BE32(24, inst3);
    b.BE32(36, 0);
    b.BE32(inst3 + 20, BE32At(b.data, inst1 + 16));
    s.bank.ctl = b.data;
    return s;
}

}  // namespace bh::test
