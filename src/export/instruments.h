// A whole control file as sampler instruments: every bank's instruments and percussion
// instrument, each sound one zone over a decoded sample, a wave table shared by several sounds
// one sample. The SoundFont and SFZ writers turn this into their own files; the units the two
// formats share (timecents, centibels, pan) live here too.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bank/model.h"
#include "bank/records.h"
#include "common/file.h"
#include "common/text.h"
#include "synth/synth.h"

namespace bh {

struct InstrumentOptions {
    // Sound J of each instrument alone on key J - 1, with that key as its root: sound-effect
    // banks often give all their sounds one key.
    bool keyPerSound = false;
    // The instruments' vibrato and tremolo as the formats' LFOs.
    bool modulation = true;
};

struct SamplerPreset;

struct InstrumentSinks {
    // Each preset, as "Inst_I: N zones" ("Bank_B/Inst_I: ..." past the first bank), once the
    // files are complete.
    LineSink preset{};
    // Each sound, zone or bank left out, as "Sound_I_J: reason".
    LineSink skipped{};
    // Each preset after its line, with the file that holds it.
    std::function<void(const SamplerPreset& preset, const std::string& file)> written{};
    // Each part left out after its line: its name as the line gives it ("Sound_I_J",
    // "Bank_B/Perc", "Bank_B") and the reason.
    std::function<void(const std::string& name, const std::string& reason)> leftOut{};
};

struct SamplerSample {
    std::string name;  // the first sound that uses it: "Sound_I_J", "B2_Sound_I_J"; <= 20 chars
    std::vector<int16_t> samples;
    uint32_t rate = 44100;
    uint8_t rootKey = 60;  // of the first zone that plays it
    // From its first sample to one past its last; the count as the bank holds it, for the WAV
    // files' smpl chunk.
    std::optional<LoopRecord> loop{};
};

struct SamplerZone {
    std::string name;    // the sound's name in skip lines: "Sound_I_J", "Bank_B/Sound_I_J"
    int32_t sample = 0;  // index into SamplerInstruments::samples
    uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
    uint8_t rootKey = 60;
    int32_t detune = 0;                // cents
    uint8_t pan = 64;                  // SamplePan
    uint8_t volume = 127;              // SampleVolume
    std::optional<Envelope> envelope;  // none for an Envelope offset of 0
    // The keys above KeyBase + 12, which the banks' player plays at its ceiling, an octave up.
    bool ceiling = false;
};

struct SamplerPreset {
    std::string name;      // "Inst_3", "Perc"
    std::string path;      // the name with its bank: "Inst_3", "Bank_2/Inst_3"
    uint16_t bank = 0;     // MIDI bank: b - 1, 128 for percussion
    uint16_t program = 0;  // slot - 1, b - 1 for percussion
    uint8_t volume = 127;  // the instrument's Volume
    uint8_t pan = 64;      // the instrument's Pan
    // The instrument's two oscillators (TremType..., VibType...); none with --no-modulation.
    std::array<Modulator, 2> mods{};
    std::vector<SamplerZone> zones;
};

struct SamplerInstruments {
    std::vector<SamplerSample> samples;
    std::vector<SamplerPreset> presets;
    int32_t skipped = 0;  // lines written to the skipped sink
    // The control file and the table file, which no output may replace.
    std::array<FileId, 2> inputs{};
};

// The SoundFont's sample data is addressed in 32 bits; samples past this many bytes of it are
// left out.
constexpr uint64_t kMaxSamplerDataBytes = (uint64_t{1} << 32) - (uint64_t{1} << 26);

// Decodes each wave table of the control file's model once, as extract --decode decodes it.
// Only the skipped sink is used here; file errors throw. The path form reads the control file
// first.
SamplerInstruments CollectInstruments(const ModelFile& ctl, const std::string& tblPath,
                                      const InstrumentOptions& options,
                                      const InstrumentSinks& sinks);
SamplerInstruments CollectInstruments(const std::string& ctlPath, const std::string& tblPath,
                                      const InstrumentOptions& options,
                                      const InstrumentSinks& sinks);

// The preset's line for the preset sink; a part's left out for the skipped sink.
std::string PresetLine(const SamplerPreset& preset);
std::string LeftOutLine(const std::string& name, const std::string& reason);

// What the exports hand over: a part left out, to both sinks that take it; every preset, once
// its files are complete, with the file that holds it.
void ReportLeftOut(const InstrumentSinks& sinks, const std::string& name,
                   const std::string& reason);
void ReportPresets(const InstrumentSinks& sinks, const std::vector<SamplerPreset>& presets,
                   const std::function<std::string(const SamplerPreset&)>& file);

// Units of the SoundFont generators, which the SFZ writer derives its own from.
// 1200 x log2(t / 1 s) for t in microseconds, within -12000..8000; 0 gives -12000, a negative
// time (which banks use for "forever") 8000.
int32_t Timecents(double microseconds);
// The player squares its levels: -400 x log10(v / 127) centibels, within 0..1440, 1440 for 0.
int32_t VolumeCentibels(uint8_t v);
// 64 is the centre: (pan - 64) x 500 / 64 in 0.1 % units, within -500..500.
int32_t PanTenthPercent(uint8_t pan);
// How far DecayVolume lies below AttackVolume under the same law, in centibels, within 0..1000.
int32_t SustainCentibels(const Envelope& env);
// An oscillator's rate in the formats' absolute cents (1200 x log2(f / 8.176 Hz)).
int32_t LfoCents(const Modulator& m);
// What a tremolo takes away at most, in centibels by the squared law (1440 for all of it).
int32_t TremoloCentibels(const Modulator& m);
// The format's decay time is that of a full 1000 cB fall; the bank's is that of its fall to
// DecayVolume.
int32_t DecayTimecents(const Envelope& env);

}  // namespace bh
