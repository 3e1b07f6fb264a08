#include "export/sfz.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <set>

#include "common/file.h"
#include "export/pcm_wav.h"

namespace bh {
namespace {

// Plain decimals, never an exponent, which not every SFZ player reads.
std::string Num(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::string s = text;
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Seconds for a bank time in microseconds; a negative time ("forever") is the longest the
// format takes.
std::string Seconds(int32_t microseconds) {
    if (microseconds < 0) return "100";
    return Num(std::min(microseconds / 1e6, 100.0));
}

int32_t PanPercent(uint8_t pan) {
    return (static_cast<int32_t>(pan) - 64) * 100 / 64;
}

void Opcode(std::string& out, const std::string& name, const std::string& value) {
    out += name + "=" + value + "\n";
}

}  // namespace

std::string SfzText(const SamplerPreset& preset, const SamplerInstruments& instruments,
                    const std::string& samplesDir) {
    std::string out = "// " + preset.path + "\n";
    for (const SamplerZone& z : preset.zones) {
        const SamplerSample& s = instruments.samples[static_cast<std::size_t>(z.sample)];
        out += "\n<region>\n";
        Opcode(out, "sample", samplesDir + "/" + s.name + ".wav");
        Opcode(out, "lokey", Dec(z.keyLo));
        Opcode(out, "hikey", Dec(z.keyHi));
        Opcode(out, "lovel", Dec(z.velLo));
        Opcode(out, "hivel", Dec(z.velHi));
        Opcode(out, "pitch_keycenter", Dec(z.rootKey));
        if (z.ceiling) {
            // The player's ceiling: every key the root an octave up, whatever the detune.
            Opcode(out, "pitch_keytrack", "0");
            Opcode(out, "transpose", "12");
        } else {
            // tune is meant for up to a semitone either way, as the SoundFont's fine tune.
            const int32_t coarse = z.detune / 100;
            if (coarse != 0) Opcode(out, "transpose", Dec(coarse));
            Opcode(out, "tune", Dec(z.detune - 100 * coarse));
        }
        // SFZ has no preset level to add to: the instrument's pan and level go into each region.
        Opcode(out, "pan", Dec(std::clamp(PanPercent(z.pan) + PanPercent(preset.pan), -100, 100)));
        int32_t centibels = VolumeCentibels(z.volume) + VolumeCentibels(preset.volume);
        if (z.envelope) centibels += VolumeCentibels(z.envelope->AttackVolume);
        Opcode(out, "volume", Num(-std::min(centibels, 1440) / 10.0));
        for (const Modulator& m : preset.mods) {
            const double hz = 1e6 / m.CycleMicroseconds();
            if (m.Tremolo()) {
                Opcode(out, "amplfo_delay", Num(m.DelayMicroseconds() / 1e6));
                Opcode(out, "amplfo_freq", Num(hz));
                Opcode(out, "amplfo_depth", Num(-TremoloCentibels(m) / 20.0));
            } else if (m.Vibrato()) {
                Opcode(out, "pitchlfo_delay", Num(m.DelayMicroseconds() / 1e6));
                Opcode(out, "pitchlfo_freq", Num(hz));
                Opcode(out, "pitchlfo_depth", Num(std::min(m.VibratoCents(), 12000.0)));
            }
        }
        if (s.loop) {
            Opcode(out, "loop_mode", "loop_continuous");
            Opcode(out, "loop_start", Dec(s.loop->start));
            Opcode(out, "loop_end", Dec(s.loop->end - 1));  // the loop's last sample
        } else {
            Opcode(out, "loop_mode", "no_loop");
        }
        if (z.envelope) {
            const Envelope& env = *z.envelope;
            const double sustain =
                env.DecayVolume >= env.AttackVolume
                    ? 100.0
                    : 100.0 * std::pow(env.DecayVolume / static_cast<double>(env.AttackVolume), 2);
            Opcode(out, "ampeg_attack", Seconds(env.AttackTime));
            Opcode(out, "ampeg_decay", Seconds(env.DecayTime));
            Opcode(out, "ampeg_sustain", Num(sustain));
            Opcode(out, "ampeg_release", Seconds(env.ReleaseTime));
        }
    }
    return out;
}

int32_t ExportSfz(const std::string& ctlPath, const std::string& tblPath, const std::string& dir,
                  const InstrumentOptions& options, const InstrumentSinks& sinks) {
    return ExportSfz(ReadModelFile(ctlPath), tblPath, dir, options, sinks);
}

int32_t ExportSfz(const ModelFile& ctl, const std::string& tblPath, const std::string& dir,
                  const InstrumentOptions& options, const InstrumentSinks& sinks) {
    const SamplerInstruments instruments = CollectInstruments(ctl, tblPath, options, sinks);
    // Only the samples some zone plays: a shared wave table is one file.
    std::set<int32_t> used;
    for (const SamplerPreset& p : instruments.presets) {
        for (const SamplerZone& z : p.zones) used.insert(z.sample);
    }
    auto sampleName = [&instruments](int32_t index) {
        return instruments.samples[static_cast<std::size_t>(index)].name + ".wav";
    };
    auto fileOf = [&dir](const SamplerPreset& p) { return dir + "/" + p.path + ".sfz"; };
    for (int32_t index : used)
        RefuseInput(dir + "/samples/" + sampleName(index), instruments.inputs);
    for (const SamplerPreset& p : instruments.presets) RefuseInput(fileOf(p), instruments.inputs);

    // The folder named is followed, a link or not; below it the export makes its own folders
    // and goes into no link it finds there.
    MakeDir(dir);
    const Folder top = Folder::Open(dir);
    const Folder samplesDir = top.Sub("samples");
    OutputBatch batch;
    for (int32_t index : used) {
        const SamplerSample& s = instruments.samples[static_cast<std::size_t>(index)];
        PcmWavParams params;
        params.samples = s.samples;
        params.rate = s.rate;
        params.unityNote = s.rootKey;
        params.smpl = true;
        params.loop = s.loop;
        WritePcmWav(params, {samplesDir, sampleName(index)}, instruments.inputs);
    }
    for (const SamplerPreset& p : instruments.presets) {
        const std::size_t slash = p.path.find('/');
        const bool nested = slash != std::string::npos;
        const std::optional<Folder> sub =
            nested ? std::optional(top.Sub(p.path.substr(0, slash))) : std::nullopt;
        const std::string text = SfzText(p, instruments, nested ? "../samples" : "samples");
        OutputFile file =
            OutputFile::Create(nested ? OutputPath(*sub, p.path.substr(slash + 1) + ".sfz")
                                      : OutputPath(top, p.path + ".sfz"),
                               instruments.inputs);
        file.Write({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        file.Commit();
    }
    batch.Finish();
    ReportPresets(sinks, instruments.presets, fileOf);
    return instruments.skipped;
}

}  // namespace bh
