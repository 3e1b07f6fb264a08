// One control file that exercises every field the SoundFont and SFZ exports map: two banks,
// a percussion instrument, a wave table shared by two sounds, ADPCM with a loop, raw samples,
// envelopes and none, clamped ranges, an empty key range, a sound that cannot be decoded, and a
// bank of its own rate. Written by the tests' bank compiler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bank_compiler.h"
#include "support/builders.h"

namespace bh::test {

struct InstrumentBank {
    ByteVec ctl;
    ByteVec tbl;
    // What the samples decode to, by the names the export gives them.
    std::vector<int16_t> sine;   // Sound_1_1 (shared by Sound_1_3): raw, unlooped, 22050 Hz
    std::vector<int16_t> loop;   // Sound_1_2: ADPCM, looped from loopStart to loopEnd
    std::vector<int16_t> drum;   // Sound_P_1: raw, unlooped
    std::vector<int16_t> other;  // B2_Sound_1_1: raw, looped 100..900, 44100 Hz (rate 0)
    uint32_t loopStart = 0, loopEnd = 0;
};

// Bank 1 (22050 Hz): instrument 1 (Volume 100, Pan 40) with
//   sound 1: sine, keys 48..72 root 60, no envelope, SamplePan 64, SampleVolume 127;
//   sound 2: loop, keys 73..90 root 80, Detune 120, envelope (10 ms, 0.5 s, 0.2 s; 120, 60),
//            SamplePan 100, SampleVolume 90;
//   sound 3: sine again, keys 91..95, KeyBase 200 (root 60), velocities 200..255, Detune -30,
//            envelope of DecayVolume 0 and a negative DecayTime;
//   sound 4: keys 80..70 (left out); sound 5: sample type 9 (left out);
// slot 2 empty; percussion: sound 1 drum on keys 35..40 root 36.
// Bank 2 (rate 0): instrument 1 with sound 1 other, keys 0..127 root 69.
CompilerPlan InstrumentPlan();

// The plan compiled, with the fifth sound's wave table poked to a kind no decoder knows.
InstrumentBank BuildInstrumentBank(const CompilerPlan& plan = InstrumentPlan());

}  // namespace bh::test
