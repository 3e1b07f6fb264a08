/*
 * Turns a parsed control file and its table file into presets, zones and decoded samples, and
 * converts the bank's times, levels and pans into SoundFont units. CollectInstruments opens the
 * table file and runs one Collector, which goes from bank to instrument slot to sound and decodes
 * a wave table when a zone first needs it. Presets, samples, the decode cache and the running byte
 * count build up in that Collector. Whatever cannot be used is reported with a reason and counted,
 * and the walk goes on.
 */
#include "export/instruments.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <new>
#include <utility>

#include "bank/model.h"
#include "common/error.h"
#include "common/file.h"
#include "export/decode.h"
#include "export/pcm_wav.h"
#include "export/table_file.h"

namespace bh {

// Zero and negative times are answered before the logarithm, which is not finite for them. Half a
// second, 500000, gives 1200 x log2(0.5) = -1200; one microsecond would give about -23918 and is
// raised to -12000.
int32_t Timecents(double microseconds) {
    if (microseconds < 0) return 8000;
    if (microseconds == 0) return -12000;
    const double tc = 1200.0 * std::log2(microseconds / 1e6);
    return static_cast<int32_t>(std::lround(std::clamp(tc, -12000.0, 8000.0)));
}

// 64 gives 119 and 1 gives 842, so 1440 is kept for silence alone. Levels above 127 would come out
// negative and are held at 0.
int32_t VolumeCentibels(uint8_t v) {
    if (v == 0) return 1440;
    const double cb = -400.0 * std::log10(v / 127.0);
    return static_cast<int32_t>(std::lround(std::clamp(cb, 0.0, 1440.0)));
}

// The division drops the fraction: 0 gives -500, but 127 gives 63 x 500 / 64 = 492.
int32_t PanTenthPercent(uint8_t pan) {
    return std::clamp((static_cast<int32_t>(pan) - 64) * 500 / 64, -500, 500);
}

// An envelope with both volumes 0 leaves at the first test, before the division. A fall from 127
// to 64 gives 119.
int32_t SustainCentibels(const Envelope& env) {
    if (env.DecayVolume >= env.AttackVolume) return 0;
    if (env.DecayVolume == 0) return 1000;
    const double cb = -400.0 * std::log10(static_cast<double>(env.DecayVolume) / env.AttackVolume);
    return static_cast<int32_t>(std::lround(std::min(cb, 1000.0)));
}

std::string PresetLine(const SamplerPreset& preset) {
    const std::size_t n = preset.zones.size();
    return preset.path + ": " + Dec(static_cast<int64_t>(n)) + (n == 1 ? " zone" : " zones");
}

std::string LeftOutLine(const std::string& name, const std::string& reason) {
    return name + ": " + reason;
}

void ReportLeftOut(const InstrumentSinks& sinks, const std::string& name,
                   const std::string& reason) {
    if (sinks.skipped) sinks.skipped(LeftOutLine(name, reason));
    if (sinks.leftOut) sinks.leftOut(name, reason);
}

void ReportPresets(const InstrumentSinks& sinks, const std::vector<SamplerPreset>& presets,
                   const std::function<std::string(const SamplerPreset&)>& file) {
    for (const SamplerPreset& p : presets) {
        if (sinks.preset) sinks.preset(PresetLine(p));
        // The file callback runs only when a sink takes its answer.
        if (sinks.written) sinks.written(p, file(p));
    }
}

// The cycle length is turned into hertz first: 200000 microseconds are 5 Hz, which gives -851.
int32_t LfoCents(const Modulator& m) {
    const double hz = 1e6 / m.CycleMicroseconds();
    return static_cast<int32_t>(
        std::lround(std::clamp(1200.0 * std::log2(hz / 8.176), -16000.0, 4500.0)));
}

int32_t TremoloCentibels(const Modulator& m) {
    // Depth is capped before the subtraction, so the level left stays within 0 to 127 for the
    // cast. Depth 63 leaves 64, a loss of 119 centibels.
    const int32_t left = 127 - std::min<int32_t>(m.depth, 127);
    return VolumeCentibels(static_cast<uint8_t>(left));
}

// Stretches the time in proportion to the fall. With a sustain 119 centibels down, a DecayTime of
// 119000 microseconds becomes one second, 0 timecents. Without a fall there is nothing to scale
// by, and the division would be by zero.
int32_t DecayTimecents(const Envelope& env) {
    const int32_t s = SustainCentibels(env);
    if (s == 0) return Timecents(env.DecayTime);
    return Timecents(static_cast<double>(env.DecayTime) * 1000.0 / s);
}

namespace {

// MIDI has banks 0 to 127 and the drums take 128, so bank entries past 127 have no place.
constexpr int32_t kMaxBanks = 127;
constexpr uint16_t kDrumBank = 128;
constexpr uint64_t kSampleTailBytes = 2 * 46;  // the zero samples the SoundFont adds to each

// Good for one Run, which moves the result out. It keeps references to its arguments, so they must
// outlive it.
class Collector {
  public:
    Collector(const BankModel& model, TableFile& table, const InstrumentOptions& options,
              const InstrumentSinks& sinks)
        : model_(model), table_(table), options_(options), sinks_(sinks) {}

    SamplerInstruments Run() {
        for (const BankNode& bank : model_.banks) {
            if (bank.number > kMaxBanks) {
                Skip("Bank_" + Dec(bank.number),
                     "left out, MIDI has room for banks 1 to " + Dec(kMaxBanks) + " only");
                continue;
            }
            const std::string prefix = bank.number == 1 ? "" : "Bank_" + Dec(bank.number) + "/";
            for (std::size_t i = 0; i < bank.instruments.size(); ++i) {
                // InstArray is read from index 1, hence i + 1. An offset of 0 is an empty slot and
                // passes silently; a nonzero offset without a node is reported.
                if (bank.instruments[i] == kNone && bank.rec.InstArray[i + 1] != 0) {
                    Skip(prefix + "Inst_" + Dec(static_cast<int64_t>(i + 1)),
                         "record outside the control file");
                }
            }
            if (bank.percussion == kNone && bank.rec.Percussion != 0) {
                Skip(prefix + "Perc", "record outside the control file");
            }
            for (const InstrumentSlot& slot : InstrumentSlots(bank)) Preset(bank, slot);
        }
        // A member is not moved implicitly on return; without the move all the samples would be
        // copied.
        return std::move(out_);
    }

  private:
    // Counts even when no sink is set, so the total does not depend on who listens.
    void Skip(const std::string& name, const std::string& reason) {
        ++out_.skipped;
        ReportLeftOut(sinks_, name, reason);
    }

    void Preset(const BankNode& bank, const InstrumentSlot& slot) {
        const InstrumentNode& inst = *model_.Instrument(slot.index);
        const bool drums = slot.number == 0;
        const std::string prefix = bank.number == 1 ? "" : "Bank_" + Dec(bank.number) + "/";
        SamplerPreset preset;
        preset.name = slot.dir;
        preset.path = prefix + slot.dir;
        preset.bank = drums ? kDrumBank : static_cast<uint16_t>(bank.number - 1);
        // Drums share one MIDI bank, so their own bank number becomes the program: the percussion
        // of bank 2 is bank 128, program 1, while its Inst_3 is bank 1, program 2.
        preset.program = static_cast<uint16_t>(drums ? bank.number - 1 : slot.number - 1);
        preset.volume = inst.rec.Volume;
        preset.pan = inst.rec.Pan;
        if (options_.modulation) {
            const Instrument& r = inst.rec;
            // The order is fixed: tremolo first, vibrato second.
            preset.mods = {Modulator{r.TremType, r.TremRate, r.TremDepth, r.TremDelay},
                           Modulator{r.VibType, r.VibRate, r.VibDepth, r.VibDelay}};
        }
        const uint32_t rate = PcmRate(bank.rec.SampleRate);
        for (std::size_t k = 0; k < inst.sounds.size(); ++k) {
            const auto j = static_cast<int32_t>(k + 1);
            const std::string sound = "Sound_" + slot.slot + "_" + Dec(j);
            const std::string name = prefix + sound;
            if (inst.sounds[k] == kNone) {
                if (inst.rec.SoundArray[static_cast<std::size_t>(j)] != 0) {
                    Skip(name, "record outside the control file");
                }
                continue;
            }
            const SoundNode& node = *model_.SoundAt(inst.sounds[k]);
            // Appended in steps: GCC 12 warns falsely about "B" + Dec(...) at -O3.
            std::string sampleName;
            if (bank.number != 1) {
                sampleName = "B";
                sampleName += Dec(bank.number);
                sampleName += '_';
            }
            sampleName += sound;
            std::optional<SamplerZone> zone = Zone(node, j, rate, name, sampleName);
            // Zone has already reported the reason.
            if (!zone) continue;
            // The player plays no sound faster than an octave up: the keys above it get a
            // zone of their own at that pitch.
            const int32_t top = zone->rootKey + 12;
            if (zone->keyHi > top) {
                // Copied before keyHi is cut, so the upper zone keeps the original end. With root
                // 60 and keys 0 to 127, the zones become 0 to 72 and 73 to 127.
                SamplerZone high = *zone;
                high.keyLo = static_cast<uint8_t>(std::max<int32_t>(zone->keyLo, top + 1));
                high.ceiling = true;
                // A range that starts above the limit gives the upper zone alone, as the lower one
                // would be empty.
                if (zone->keyLo <= top) {
                    zone->keyHi = static_cast<uint8_t>(top);
                    preset.zones.push_back(*zone);
                }
                preset.zones.push_back(high);
            } else {
                preset.zones.push_back(*zone);
            }
        }
        // A preset is kept even when all its sounds were left out.
        out_.presets.push_back(std::move(preset));
    }

    // Checks everything that needs no sample data before decoding, so a sound with an empty range
    // adds no unused sample to the output.
    std::optional<SamplerZone> Zone(const SoundNode& node, int32_t j, uint32_t rate,
                                    const std::string& name, const std::string& sampleName) {
        if (node.wave == kNone) {
            Skip(name,
                 node.rec.Wavetable == 0 ? "no wave table" : "wave table outside the control file");
            return std::nullopt;
        }
        if (node.keymap == kNone) {
            Skip(name, node.rec.KeyMap == 0 ? "no keymap" : "keymap outside the control file");
            return std::nullopt;
        }
        const Keymap& keys = model_.KeymapAt(node.keymap)->rec;
        SamplerZone zone;
        zone.name = name;
        zone.velLo = std::min<uint8_t>(keys.VelocityMin, 127);
        zone.velHi = std::min<uint8_t>(keys.VelocityMax, 127);
        if (options_.keyPerSound) {
            // Only the keys are replaced; velocity range and detune still come from the keymap.
            zone.keyLo = zone.keyHi = zone.rootKey = static_cast<uint8_t>(j - 1);
        } else {
            zone.keyLo = std::min<uint8_t>(keys.KeyMin, 127);
            zone.keyHi = std::min<uint8_t>(keys.KeyMax, 127);
            zone.rootKey = static_cast<uint8_t>(UnityNote(keys.KeyBase));
        }
        if (zone.keyLo > zone.keyHi) {
            Skip(name, "empty key range " + Dec(zone.keyLo) + ".." + Dec(zone.keyHi));
            return std::nullopt;
        }
        if (zone.velLo > zone.velHi) {
            Skip(name, "empty velocity range " + Dec(zone.velLo) + ".." + Dec(zone.velHi));
            return std::nullopt;
        }
        zone.detune = keys.Detune;
        zone.pan = node.rec.SamplePan;
        zone.volume = node.rec.SampleVolume;
        // An envelope that is named but has no node does not cost the sound; the zone just goes
        // without one.
        if (node.rec.Envelope != 0 && node.envelope != kNone) {
            zone.envelope = model_.EnvelopeAt(node.envelope)->rec;
        }
        // Failures are cached as well, so each sound sharing a bad wave table gets its own skip
        // line without another decode. The first sound to arrive gives the sample its name and
        // root key.
        const std::pair<int32_t, uint32_t> key{node.wave, rate};
        auto it = decoded_.find(key);
        if (it == decoded_.end()) {
            it = decoded_
                     .emplace(key, Decode(*model_.Wave(node.wave), rate, sampleName, zone.rootKey))
                     .first;
        }
        if (!it->second.reason.empty()) {
            Skip(name, it->second.reason);
            return std::nullopt;
        }
        // An index rather than a pointer, since the sample vector may reallocate as it grows.
        zone.sample = it->second.index;
        return zone;
    }

    // Either index is valid and reason empty, or index is -1 and reason says why.
    struct Decoded {
        int32_t index = -1;
        SkipReason reason;
    };

    Decoded Decode(const WaveNode& wave, uint32_t rate, const std::string& name, uint8_t root) {
        DecodedWave decoded;
        if (SkipReason reason = DecodeWave(wave, table_, decoded); !reason.empty()) {
            return {-1, reason};
        }
        // A sample of no length is no sound a player can start.
        if (decoded.samples.empty()) return {-1, "no samples"};
        // Widened to 64 bits before doubling. 1000 samples count as 2000 + 92 = 2092 bytes. The
        // size must be taken here, before the samples are moved away.
        const uint64_t bytes = 2 * uint64_t{decoded.samples.size()} + kSampleTailBytes;
        // Tested before adding, so a refused wave table uses up no room and a smaller one may
        // still fit later.
        if (dataBytes_ + bytes > kMaxSamplerDataBytes) {
            return {-1, "the SoundFont's samples would exceed 4 GiB"};
        }
        dataBytes_ += bytes;
        SamplerSample sample;
        sample.name = name;
        sample.samples = std::move(decoded.samples);
        sample.rate = rate;
        sample.rootKey = root;
        sample.loop = decoded.plan.loop;
        out_.samples.push_back(std::move(sample));
        return {static_cast<int32_t>(out_.samples.size() - 1), {}};
    }

    const BankModel& model_;
    TableFile& table_;
    const InstrumentOptions& options_;
    const InstrumentSinks& sinks_;
    SamplerInstruments out_;
    // A wave table is one sample per rate it is played at (banks of other rates may share it).
    std::map<std::pair<int32_t, uint32_t>, Decoded> decoded_;
    uint64_t dataBytes_ = 0;
};

}  // namespace

SamplerInstruments CollectInstruments(const ModelFile& ctl, const std::string& tblPath,
                                      const InstrumentOptions& options,
                                      const InstrumentSinks& sinks) {
    TableFile table(tblPath);
    SamplerInstruments out = Collector(ctl.model, table, options, sinks).Run();
    out.inputs = {ctl.id, table.Id()};
    table.Close();
    return out;
}

SamplerInstruments CollectInstruments(const std::string& ctlPath, const std::string& tblPath,
                                      const InstrumentOptions& options,
                                      const InstrumentSinks& sinks) {
    // The temporary model lives until the call returns, and the result holds its own copies of the
    // records.
    return CollectInstruments(ReadModelFile(ctlPath), tblPath, options, sinks);
}

}  // namespace bh
