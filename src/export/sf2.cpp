#include "export/sf2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "common/byte_writer.h"
#include "common/file.h"

namespace bh {
namespace {

// The name without its folders; either separator counts, as paths come from both systems.
std::string LastPathPart(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

using namespace sf2;

struct Gen {
    uint16_t op;
    uint16_t amount;
};

uint16_t Amount(int32_t v) {
    return static_cast<uint16_t>(static_cast<int16_t>(v));
}

uint16_t Range(uint8_t lo, uint8_t hi) {
    return static_cast<uint16_t>(lo | hi << 8);
}

// The format wants keyRange first, velRange next and sampleID last in an instrument zone.
std::vector<Gen> ZoneGens(const SamplerZone& zone, const SamplerSample& sample,
                          const SamplerPreset& preset) {
    std::vector<Gen> gens;
    gens.push_back({kKeyRange, Range(zone.keyLo, zone.keyHi)});
    gens.push_back({kVelRange, Range(zone.velLo, zone.velHi)});
    int32_t attenuation = VolumeCentibels(zone.volume);
    if (zone.envelope) attenuation += VolumeCentibels(zone.envelope->AttackVolume);
    for (const Modulator& m : preset.mods) {
        if (!m.Tremolo()) continue;
        // The LFO swings both ways around the zone's level; the tremolo only takes away.
        const int32_t swing = std::min(TremoloCentibels(m), 960);
        attenuation += swing / 2;
        gens.push_back({kDelayModLfo, Amount(Timecents(m.DelayMicroseconds()))});
        gens.push_back({kFreqModLfo, Amount(LfoCents(m))});
        gens.push_back({kModLfoToVolume, Amount(swing / 2)});
        break;
    }
    for (const Modulator& m : preset.mods) {
        if (!m.Vibrato()) continue;
        gens.push_back({kDelayVibLfo, Amount(Timecents(m.DelayMicroseconds()))});
        gens.push_back({kFreqVibLfo, Amount(LfoCents(m))});
        gens.push_back({kVibLfoToPitch, Amount(static_cast<int32_t>(
                                            std::lround(std::min(m.VibratoCents(), 12000.0))))});
        break;
    }
    gens.push_back({kInitialAttenuation, Amount(std::min(attenuation, 1440))});
    gens.push_back({kPan, Amount(PanTenthPercent(zone.pan))});
    gens.push_back({kOverridingRootKey, zone.rootKey});
    if (zone.ceiling) {
        // Every key plays the root an octave up, whatever the detune, as the player's ceiling.
        gens.push_back({kScaleTuning, 0});
        gens.push_back({kCoarseTune, Amount(12)});
    } else {
        // The fine tune is meant for up to a semitone either way.
        const int32_t coarse = zone.detune / 100;
        if (coarse != 0) gens.push_back({kCoarseTune, Amount(coarse)});
        gens.push_back({kFineTune, Amount(zone.detune - 100 * coarse)});
    }
    if (zone.envelope) {
        const Envelope& env = *zone.envelope;
        gens.push_back({kAttackVolEnv, Amount(Timecents(env.AttackTime))});
        gens.push_back({kDecayVolEnv, Amount(DecayTimecents(env))});
        gens.push_back({kSustainVolEnv, Amount(SustainCentibels(env))});
        gens.push_back({kReleaseVolEnv, Amount(Timecents(env.ReleaseTime))});
    }
    if (sample.loop) gens.push_back({kSampleModes, kLoopContinuously});
    gens.push_back({kSampleId, static_cast<uint16_t>(zone.sample)});
    return gens;
}

// Preset generators add to the instrument's, so the instrument's own level and pan go here.
std::vector<Gen> PresetGens(const SamplerPreset& preset, uint16_t instrument) {
    return {{kInitialAttenuation, Amount(VolumeCentibels(preset.volume))},
            {kPan, Amount(PanTenthPercent(preset.pan))},
            {kInstrument, instrument}};
}

// A zero-terminated text padded to an even length, as the INFO strings are.
void ZText(ByteWriter& w, const std::string& id, const std::string& text) {
    const std::size_t at = w.BeginChunk(id);
    w.Tag(text);
    w.U8(0);
    w.PadEven();
    w.EndChunk(at);
}

void Bag(ByteWriter& w, std::size_t gen, std::size_t mod) {
    w.U16(static_cast<uint16_t>(gen));
    w.U16(static_cast<uint16_t>(mod));
}

void Generators(ByteWriter& w, const std::vector<Gen>& gens) {
    for (const Gen& g : gens) {
        w.U16(g.op);
        w.U16(g.amount);
    }
}

void NoModulators(ByteWriter& w, const char* id) {
    const std::size_t at = w.BeginChunk(id);
    w.Zeros(10);  // the terminal record only
    w.EndChunk(at);
}

// The bag, modulator and generator lists of the preset level ("p") or the instrument level
// ("i"): one bag per zone, each naming its first generator, then the terminal records.
void ZoneLists(ByteWriter& w, char level, const std::vector<std::vector<Gen>>& zones) {
    std::size_t at = w.BeginChunk(std::string(1, level) + "bag");
    std::size_t gens = 0;
    for (const std::vector<Gen>& g : zones) {
        Bag(w, gens, 0);
        gens += g.size();
    }
    Bag(w, gens, 0);
    w.EndChunk(at);

    NoModulators(w, (std::string(1, level) + "mod").c_str());

    at = w.BeginChunk(std::string(1, level) + "gen");
    for (const std::vector<Gen>& g : zones) Generators(w, g);
    w.Zeros(4);
    w.EndChunk(at);
}

}  // namespace

int32_t FitSoundFontLists(SamplerInstruments& instruments, const InstrumentSinks& sinks) {
    int32_t dropped = 0;
    std::size_t zones = 0, gens = 0;
    for (SamplerPreset& p : instruments.presets) {
        std::vector<SamplerZone> kept;
        for (SamplerZone& z : p.zones) {
            const std::size_t n =
                ZoneGens(z, instruments.samples[static_cast<std::size_t>(z.sample)], p).size();
            if (zones + 1 > kMaxListIndex || gens + n > kMaxListIndex ||
                static_cast<std::size_t>(z.sample) >= kMaxListIndex) {
                ++dropped;
                ReportLeftOut(sinks, z.name, "no room left in the SoundFont's zone lists");
                continue;
            }
            ++zones;
            gens += n;
            kept.push_back(std::move(z));
        }
        p.zones = std::move(kept);
    }
    // No zone can name a sample past the 16-bit index, so none of them goes into the file;
    // that also keeps the lists small beside the sample data's 4 GiB.
    if (instruments.samples.size() > kMaxListIndex) instruments.samples.resize(kMaxListIndex);
    instruments.skipped += dropped;
    return dropped;
}

void WriteSoundFont(const SamplerInstruments& instruments, const std::string& name,
                    const ByteSink& sink) {
    const std::vector<SamplerPreset>& presets = instruments.presets;
    const std::vector<SamplerSample>& samples = instruments.samples;

    // The collection keeps the sample data below 4 GiB, so every point fits 32 bits.
    std::vector<uint32_t> starts;
    starts.reserve(samples.size());
    uint32_t point = 0;
    for (const SamplerSample& s : samples) {
        starts.push_back(point);
        point += static_cast<uint32_t>(s.samples.size() + kSampleTail);
    }
    const uint32_t dataBytes = 2 * point;

    ByteWriter w(Endian::Little);
    const std::size_t pdta = w.BeginChunk("LIST");
    w.Tag("pdta");

    std::vector<std::vector<Gen>> presetGens;
    for (std::size_t k = 0; k < presets.size(); ++k) {
        presetGens.push_back(PresetGens(presets[k], static_cast<uint16_t>(k)));
    }

    std::size_t at = w.BeginChunk("phdr");
    for (std::size_t k = 0; k < presets.size(); ++k) {
        w.FixedText(presets[k].name, kNameSize);
        w.U16(presets[k].program);
        w.U16(presets[k].bank);
        w.U16(static_cast<uint16_t>(k));  // one zone per preset
        w.Zeros(12);                      // library, genre, morphology
    }
    w.FixedText("EOP", kNameSize);
    w.Zeros(4);
    w.U16(static_cast<uint16_t>(presets.size()));
    w.Zeros(12);
    w.EndChunk(at);

    ZoneLists(w, 'p', presetGens);

    std::vector<std::vector<Gen>> zoneGens;
    std::vector<std::size_t> firstZone;
    for (const SamplerPreset& p : presets) {
        firstZone.push_back(zoneGens.size());
        for (const SamplerZone& z : p.zones) {
            zoneGens.push_back(ZoneGens(z, samples[static_cast<std::size_t>(z.sample)], p));
        }
    }

    at = w.BeginChunk("inst");
    for (std::size_t k = 0; k < presets.size(); ++k) {
        w.FixedText(presets[k].name, kNameSize);
        w.U16(static_cast<uint16_t>(firstZone[k]));
    }
    w.FixedText("EOI", kNameSize);
    w.U16(static_cast<uint16_t>(zoneGens.size()));
    w.EndChunk(at);

    ZoneLists(w, 'i', zoneGens);

    at = w.BeginChunk("shdr");
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const SamplerSample& s = samples[k];
        const uint32_t start = starts[k];
        const uint32_t end = start + static_cast<uint32_t>(s.samples.size());
        w.FixedText(s.name, kNameSize);
        w.U32(start);
        w.U32(end);
        // An unlooped sample still names a loop inside itself, which no zone plays.
        w.U32(s.loop ? start + s.loop->start : start);
        w.U32(s.loop ? start + s.loop->end : end);
        w.U32(s.rate);
        w.U8(s.rootKey);
        w.U8(0);   // pitch correction
        w.U16(0);  // no linked sample
        w.U16(1);  // mono
    }
    w.FixedText("EOS", kNameSize);
    w.Zeros(26);
    w.EndChunk(at);

    w.EndChunk(pdta);

    // The head sizes its chunks by what follows it, so the samples go out from where they are.
    ByteWriter head(Endian::Little);
    const std::size_t riff = head.BeginChunk("RIFF");
    head.Tag("sfbk");
    const std::size_t info = head.BeginChunk("LIST");
    head.Tag("INFO");
    const std::size_t ifil = head.BeginChunk("ifil");
    head.U16(2);
    head.U16(1);
    head.EndChunk(ifil);
    ZText(head, "isng", "EMU8000");
    ZText(head, "INAM", name.empty() ? "Bankhaul" : name.substr(0, 255));
    head.EndChunk(info);
    const std::size_t sdta = head.BeginChunk("LIST");
    head.Tag("sdta");
    const std::size_t smpl = head.BeginChunk("smpl");
    head.EndChunk(smpl, dataBytes);
    head.EndChunk(sdta, dataBytes);
    head.EndChunk(riff, dataBytes + static_cast<uint32_t>(w.Size()));

    sink(head.Data());
    const std::vector<uint8_t> tail(2 * kSampleTail, 0);
    for (const SamplerSample& s : samples) {
        if constexpr (std::endian::native == std::endian::little) {
            sink({reinterpret_cast<const uint8_t*>(s.samples.data()), 2 * s.samples.size()});
        } else {
            ByteWriter le(Endian::Little);
            le.I16s(s.samples);
            sink(le.Data());
        }
        sink(tail);
    }
    sink(w.Data());
}

std::vector<uint8_t> SoundFontBytes(const SamplerInstruments& instruments,
                                    const std::string& name) {
    std::vector<uint8_t> bytes;
    WriteSoundFont(instruments, name, [&bytes](std::span<const uint8_t> piece) {
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    });
    return bytes;
}

int32_t ExportSoundFont(const std::string& ctlPath, const std::string& tblPath,
                        const std::string& outPath, const InstrumentOptions& options,
                        const InstrumentSinks& sinks) {
    return ExportSoundFont(ReadModelFile(ctlPath), tblPath, outPath, options, sinks);
}

int32_t ExportSoundFont(const ModelFile& ctl, const std::string& tblPath,
                        const std::string& outPath, const InstrumentOptions& options,
                        const InstrumentSinks& sinks) {
    SamplerInstruments instruments = CollectInstruments(ctl, tblPath, options, sinks);
    FitSoundFontLists(instruments, sinks);
    {
        OutputFile file = OutputFile::Create(outPath, instruments.inputs);
        WriteSoundFont(instruments, StripExtension(LastPathPart(ctl.path)),
                       [&file](std::span<const uint8_t> piece) { file.Write(piece); });
        file.Commit();
    }
    ReportPresets(sinks, instruments.presets, [&](const SamplerPreset&) { return outPath; });
    return instruments.skipped;
}

}  // namespace bh
