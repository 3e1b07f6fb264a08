#include "export/sf2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "common/error.h"
#include "export/sfz.h"
#include "support/decode_bank.h"
#include "support/fluid.h"
#include "support/instrument_bank.h"
#include "support/platform.h"
#include "support/sf2_reader.h"

namespace bh {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(SamplerUnits, TimecentsCentibelsPanAndTheSustainRule) {
    EXPECT_EQ(Timecents(1000000), 0);
    EXPECT_EQ(Timecents(2000000), 1200);
    EXPECT_EQ(Timecents(10000), -7973);
    EXPECT_EQ(Timecents(0), -12000);
    EXPECT_EQ(Timecents(1), -12000);  // clamped
    EXPECT_EQ(Timecents(-1), 8000);   // "forever"
    EXPECT_EQ(Timecents(1e12), 8000);

    EXPECT_EQ(VolumeCentibels(127), 0);
    EXPECT_EQ(VolumeCentibels(0), 1440);
    EXPECT_EQ(VolumeCentibels(100), 42);  // the squared law: 40 x log10, not 20
    EXPECT_EQ(VolumeCentibels(64), 119);
    EXPECT_EQ(VolumeCentibels(255), 0);  // above full level is full level

    EXPECT_EQ(PanTenthPercent(64), 0);
    EXPECT_EQ(PanTenthPercent(0), -500);
    EXPECT_EQ(PanTenthPercent(127), 492);
    EXPECT_EQ(PanTenthPercent(255), 500);

    struct Case {
        Envelope env;
        int32_t sustain, decay;
    };
    const Case cases[] = {
        // Half the attack volume: 120 cB down; the 0.5 s to get there is 4.17 s for 1000 cB.
        {{10000, 500000, 200000, 120, 60}, 120, 2471},
        // Not below the attack volume: no decay to speak of, the bank's time as it is.
        {{0, 500000, 0, 100, 100}, 0, -1200},
        {{0, 500000, 0, 100, 127}, 0, -1200},
        // Down to nothing: the full 1000 cB.
        {{0, 500000, 0, 100, 0}, 1000, -1200},
        // The lowest level above nothing: 842 cB down in 1 s is 1000 cB in 1.19 s.
        {{0, 1000000, 0, 127, 1}, 842, 298},
        // A fall longer than the format holds.
        {{0, 100000000, 0, 127, 1}, 842, 8000},
        {{0, -1, 0, 127, 0}, 1000, 8000},
        {{0, 0, 0, 127, 0}, 1000, -12000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SustainCentibels(c.env), c.sustain) << c.env.DecayVolume;
        EXPECT_EQ(DecayTimecents(c.env), c.decay) << c.env.DecayVolume;
    }
}

// The lists are indexed in 16 bits: what does not fit is left out with its line, and the rest
// stays a valid file.
TEST(SoundFontLists, ZonesAndSamplesPastThe16BitIndicesAreLeftOut) {
    SamplerInstruments many;
    many.samples.resize(70000, SamplerSample{.name = "s", .samples = {1, 2, 3}});
    SamplerPreset preset;
    preset.name = preset.path = "Inst_1";
    for (int k = 0; k < 10000; ++k) {
        SamplerZone zone;
        zone.name = "Sound_1_" + std::to_string(k + 1);
        zone.sample = k * 7;
        preset.zones.push_back(zone);
    }
    many.presets = {preset};
    std::vector<std::string> lines;
    const int32_t dropped =
        FitSoundFontLists(many, {.skipped = [&](const std::string& l) { lines.push_back(l); }});
    // Seven generators a zone (key and velocity range, level, pan, root, fine tune, sample).
    const int32_t fit = 65535 / 7;
    EXPECT_EQ(dropped, 10000 - fit);
    EXPECT_EQ(many.skipped, dropped);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(dropped));
    EXPECT_EQ(lines[0], "Sound_1_" + std::to_string(fit + 1) +
                            ": no room left in the SoundFont's zone lists");
    EXPECT_EQ(many.samples.size(), 65535u);
    const Sf2File f = ReadSf2(SoundFontBytes(many, "many"));
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(f.instruments.at(0).zones.size(), static_cast<std::size_t>(fit));
    EXPECT_EQ(f.samples.size(), 65535u);
}

std::vector<std::pair<uint16_t, int>> Gens(const Sf2Zone& zone) {
    std::vector<std::pair<uint16_t, int>> out;
    for (const Sf2Gen& g : zone.gens) {
        const bool range = g.op == sf2::kKeyRange || g.op == sf2::kVelRange;
        out.push_back({g.op, range ? g.Lo() * 1000 + g.Hi() : g.Signed()});
    }
    return out;
}

class InstrumentExport : public ::testing::Test {
  protected:
    TempDir dir;
    InstrumentBank bank = BuildInstrumentBank();
    std::string ctl = dir / "game.ctl";
    std::string tbl = dir / "game.tbl";
    std::vector<std::string> presets, skips;

    void SetUp() override {
        WriteFile(ctl, bank.ctl);
        WriteFile(tbl, bank.tbl);
    }

    InstrumentSinks Sinks() {
        return {[this](const std::string& l) { presets.push_back(l); },
                [this](const std::string& l) { skips.push_back(l); }};
    }

    Sf2File Export(const InstrumentOptions& options = {}) {
        const std::string out = dir / "game.sf2";
        const int32_t skipped = ExportSoundFont(ctl, tbl, out, options, Sinks());
        EXPECT_EQ(skipped, static_cast<int32_t>(skips.size()));
        return ReadSf2(ReadFile(out));
    }
};

TEST_F(InstrumentExport, EveryBankInstrumentAndFieldInAValidSoundFont) {
    const Sf2File f = Export({.modulation = false});
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(f.major, 2);
    EXPECT_EQ(f.minor, 1);
    EXPECT_EQ(f.isng, "EMU8000");
    EXPECT_EQ(f.inam, "game");
    EXPECT_EQ(presets, std::vector<std::string>(
                           {"Inst_1: 3 zones", "Perc: 1 zone", "Bank_2/Inst_1: 2 zones"}));
    EXPECT_EQ(skips, std::vector<std::string>({"Sound_1_4: empty key range 80..70",
                                               "Sound_1_5: unknown sample type 9"}));

    ASSERT_EQ(f.presets.size(), 3u);
    struct PresetWant {
        std::string name;
        uint16_t bank, program;
        int attenuation, pan;
    };
    const PresetWant want[] = {
        {"Inst_1", 0, 0, 42, -187}, {"Perc", 128, 0, 0, 0}, {"Inst_1", 1, 0, 0, 0}};
    for (std::size_t k = 0; k < 3; ++k) {
        const Sf2Preset& p = f.presets[k];
        EXPECT_EQ(p.name, want[k].name);
        EXPECT_EQ(p.bank, want[k].bank) << k;
        EXPECT_EQ(p.program, want[k].program) << k;
        ASSERT_EQ(p.zones.size(), 1u);
        EXPECT_EQ(Gens(p.zones[0]), (std::vector<std::pair<uint16_t, int>>{
                                        {sf2::kInitialAttenuation, want[k].attenuation},
                                        {sf2::kPan, want[k].pan},
                                        {sf2::kInstrument, static_cast<int>(k)}}));
    }

    // Four samples: the shared sine once, the ADPCM loop, the drum, the second bank's.
    ASSERT_EQ(f.samples.size(), 4u);
    EXPECT_EQ(f.SampleData(0), bank.sine);
    EXPECT_EQ(f.SampleData(1), bank.loop);
    EXPECT_EQ(f.SampleData(2), bank.drum);
    EXPECT_EQ(f.SampleData(3), bank.other);
    const std::vector<std::string> names = {"Sound_1_1", "Sound_1_2", "Sound_P_1", "B2_Sound_1_1"};
    const std::vector<uint32_t> rates = {22050, 22050, 22050, 44100};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(f.samples[k].name, names[k]);
        EXPECT_EQ(f.samples[k].rate, rates[k]);
    }
    EXPECT_EQ(f.samples[1].loopStart - f.samples[1].start, bank.loopStart);
    EXPECT_EQ(f.samples[1].loopEnd - f.samples[1].start, bank.loopEnd);
    EXPECT_EQ(f.samples[3].loopStart - f.samples[3].start, 100u);
    EXPECT_EQ(f.samples[3].loopEnd - f.samples[3].start, 900u);

    using G = std::vector<std::pair<uint16_t, int>>;
    ASSERT_EQ(f.instruments.size(), 3u);
    ASSERT_EQ(f.instruments[0].zones.size(), 3u);
    EXPECT_EQ(Gens(f.instruments[0].zones[0]), (G{{sf2::kKeyRange, 48072},
                                                  {sf2::kVelRange, 127},
                                                  {sf2::kInitialAttenuation, 0},
                                                  {sf2::kPan, 0},
                                                  {sf2::kOverridingRootKey, 60},
                                                  {sf2::kFineTune, 0},
                                                  {sf2::kSampleId, 0}}));
    EXPECT_EQ(Gens(f.instruments[0].zones[1]), (G{{sf2::kKeyRange, 73090},
                                                  {sf2::kVelRange, 127},
                                                  {sf2::kInitialAttenuation, 60 + 10},
                                                  {sf2::kPan, 281},
                                                  {sf2::kOverridingRootKey, 80},
                                                  {sf2::kCoarseTune, 1},
                                                  {sf2::kFineTune, 20},
                                                  {sf2::kAttackVolEnv, -7973},
                                                  {sf2::kDecayVolEnv, 2471},
                                                  {sf2::kSustainVolEnv, 120},
                                                  {sf2::kReleaseVolEnv, -2786},
                                                  {sf2::kSampleModes, 1},
                                                  {sf2::kSampleId, 1}}));
    // Velocities 200..255 clamp to 127..127, KeyBase 200 is no note: middle C. Every key lies
    // above its octave: the zone holds the player's ceiling, whatever the detune.
    EXPECT_EQ(Gens(f.instruments[0].zones[2]), (G{{sf2::kKeyRange, 91095},
                                                  {sf2::kVelRange, 127127},
                                                  {sf2::kInitialAttenuation, 0},
                                                  {sf2::kPan, 0},
                                                  {sf2::kOverridingRootKey, 60},
                                                  {sf2::kScaleTuning, 0},
                                                  {sf2::kCoarseTune, 12},
                                                  {sf2::kAttackVolEnv, -12000},
                                                  {sf2::kDecayVolEnv, 8000},
                                                  {sf2::kSustainVolEnv, 1000},
                                                  {sf2::kReleaseVolEnv, -3986},
                                                  {sf2::kSampleId, 0}}));
    ASSERT_EQ(f.instruments[1].zones.size(), 1u);
    EXPECT_EQ(f.instruments[1].zones[0].Get(sf2::kKeyRange).amount, 35 | 40 << 8);
    EXPECT_EQ(f.instruments[1].zones[0].Get(sf2::kSampleId).amount, 2);
    EXPECT_EQ(f.instruments[2].zones[0].Get(sf2::kOverridingRootKey).amount, 69);
    EXPECT_EQ(f.instruments[2].zones[0].Get(sf2::kSampleModes).amount, 1);
}

TEST_F(InstrumentExport, KeyPerSoundPutsEachSoundOnItsOwnKey) {
    const Sf2File f = Export({.keyPerSound = true});
    EXPECT_EQ(f.problems, std::vector<std::string>());
    // Sound 4's keymap no longer matters; sound 5 still cannot be decoded.
    EXPECT_EQ(skips, std::vector<std::string>({"Sound_1_5: unknown sample type 9"}));
    ASSERT_EQ(f.instruments.at(0).zones.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        const Sf2Zone& z = f.instruments[0].zones[j];
        EXPECT_EQ(z.Get(sf2::kKeyRange).amount, j | j << 8);
        EXPECT_EQ(z.Get(sf2::kOverridingRootKey).amount, j);
    }
}

TEST_F(InstrumentExport, BanksPast127AreLeftOut) {
    // 128 BankArray entries, all of them bank 1's plan.
    CompilerPlan plan = InstrumentPlan();
    plan.banks.assign(128, plan.banks[0]);
    const InstrumentBank big = BuildInstrumentBank(plan);
    WriteFile(ctl, big.ctl);
    WriteFile(tbl, big.tbl);
    const Sf2File f = Export();
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(skips.back(), "Bank_128: left out, MIDI has room for banks 1 to 127 only");
    ASSERT_EQ(f.presets.size(), 2u * 127u);
    EXPECT_EQ(f.presets.back().bank, 128);
    EXPECT_EQ(f.presets.back().program, 126);
    // Every bank plays the same sounds: each wave table is still one sample.
    EXPECT_EQ(f.samples.size(), 3u);
}

TEST_F(InstrumentExport, WhatCannotBeFollowedOrPlayedIsNamed) {
    CompilerPlan plan;
    plan.waves = {{.adpcm = false, .samples = {}}, {.adpcm = false, .samples = {1, 2, 3}}};
    plan.keymaps = {{}};
    plan.envelopes = {{}};
    plan.sounds = {{.wave = 0}, {.keymap = kNoRecord, .wave = 1}, {.wave = 1}};
    plan.instruments = {{.sounds = {0, 1, 2}}};
    plan.banks = {{.instruments = {0, kNoRecord}}};
    CompiledBank c = CompileBank(plan);
    // Slot 2 and the percussion instrument point past the data.
    Bytes b;
    b.data = c.ctl;
    const auto bankAt = static_cast<uint32_t>(c.bankAt[0]);
    b.BE32(bankAt + 8, 0x7FFFFFF0);
    b.BE32(bankAt + 16, 0x7FFFFFF0);
    WriteFile(ctl, b.data);
    WriteFile(tbl, c.tbl);
    const Sf2File f = Export();
    EXPECT_EQ(f.problems, std::vector<std::string>());
    EXPECT_EQ(skips, std::vector<std::string>({"Inst_2: record outside the control file",
                                               "Perc: record outside the control file",
                                               "Sound_1_1: no samples", "Sound_1_2: no keymap"}));
    // Keys 0..127 over KeyBase 60: those above 72 in a zone of their own.
    EXPECT_EQ(presets, std::vector<std::string>({"Inst_1: 2 zones"}));
}

TEST_F(InstrumentExport, AnErrorLeavesTheOlderFileAndNoTemporaryOne) {
    const std::string out = dir / "game.sf2";
    WriteFile(out, {1, 2, 3});
    EXPECT_THROW(ExportSoundFont(ctl, dir / "missing.tbl", out, {}, {}), IoError);
    EXPECT_EQ(ReadFile(out), ByteVec({1, 2, 3}));
    // A name that cannot be replaced (a folder with something in it): the file is written
    // beside it, and removed again when the rename fails.
    fs::create_directories(FsPath(dir / "taken.sf2/x"));
    EXPECT_THROW(ExportSoundFont(ctl, tbl, dir / "taken.sf2", {}, {}), IoError);
    EXPECT_TRUE(fs::is_directory(FsPath(dir / "taken.sf2/x")));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(FsPath(dir.path()))) {
        names.insert(PathText(entry.path().filename()));
    }
    EXPECT_EQ(names, (std::set<std::string>{"game.ctl", "game.tbl", "game.sf2", "taken.sf2"}));
    EXPECT_TRUE(presets.empty());
}

TEST_F(InstrumentExport, SfzInstrumentsOverWavSamples) {
    const std::string out = dir / "sfz";
    EXPECT_EQ(ExportSfz(ctl, tbl, out, {.modulation = false}, Sinks()), 2);
    EXPECT_EQ(presets, std::vector<std::string>(
                           {"Inst_1: 3 zones", "Perc: 1 zone", "Bank_2/Inst_1: 2 zones"}));
    const ByteVec text = ReadFile(out + "/Inst_1.sfz");
    EXPECT_EQ(
        std::string(text.begin(), text.end()),
        "// Inst_1\n"
        "\n<region>\nsample=samples/Sound_1_1.wav\nlokey=48\nhikey=72\nlovel=0\n"
        "hivel=127\npitch_keycenter=60\ntune=0\npan=-37\nvolume=-4.2\nloop_mode=no_loop\n"
        "\n<region>\nsample=samples/Sound_1_2.wav\nlokey=73\nhikey=90\nlovel=0\n"
        "hivel=127\npitch_keycenter=80\ntranspose=1\ntune=20\npan=19\nvolume=-11.2\n"
        "loop_mode=loop_continuous\nloop_start=400\nloop_end=1599\nampeg_attack=0.01\n"
        "ampeg_decay=0.5\nampeg_sustain=25\nampeg_release=0.2\n"
        "\n<region>\nsample=samples/Sound_1_1.wav\nlokey=91\nhikey=95\nlovel=127\n"
        "hivel=127\npitch_keycenter=60\npitch_keytrack=0\ntranspose=12\npan=-37\nvolume=-4.2\n"
        "loop_mode=no_loop\nampeg_attack=0\nampeg_decay=100\nampeg_sustain=0\n"
        "ampeg_release=0.1\n");
    const ByteVec nested = ReadFile(out + "/Bank_2/Inst_1.sfz");
    EXPECT_NE(std::string(nested.begin(), nested.end()).find("sample=../samples/B2_Sound_1_1.wav"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(FsPath(out + "/Perc.sfz")));
    EXPECT_EQ(ReadFile(out + "/samples/Sound_1_1.wav"), PcmWavFile(22050, bank.sine));
    EXPECT_EQ(ReadFile(out + "/samples/Sound_1_2.wav"),
              PcmWavFile(22050, bank.loop, WavLoop{bank.loopStart, bank.loopEnd, 0, 80}));
    EXPECT_EQ(ReadFile(out + "/samples/B2_Sound_1_1.wav"),
              PcmWavFile(44100, bank.other, WavLoop{100, 900, 0, 69}));
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(FsPath(out + "/samples"))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 4u);
}

// FluidSynth plays the exported bank: one render, each check in a time slot of its own.
TEST_F(InstrumentExport, FluidSynthPlaysTheBankAsItDescribesIt) {
    if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
    const std::string sf2 = dir / "game.sf2";
    ExportSoundFont(ctl, tbl, sf2, {}, {});
    constexpr uint32_t kRate = 22050;
    auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
    const Rendered r = RenderNotes(dir.path(), sf2,
                                   {{0, 0, 0, 60, 127, 0.0, 0.5},
                                    {0, 0, 0, 72, 127, 0.6, 0.8},
                                    {0, 0, 0, 100, 127, 0.9, 1.1},
                                    {1, 0, 0, 80, 127, 1.2, 2.2},
                                    {9, 128, 0, 36, 127, 2.4, 2.6},
                                    {0, 0, 0, 36, 127, 2.7, 2.9}},
                                   3.1, kRate);
    ASSERT_EQ(r.exitCode, 0) << r.messages;
    EXPECT_EQ(r.messages, "");
    ASSERT_GT(r.mono.size(), at(3.0));

    // At the root key the sample itself comes out (FluidSynth starts notes on its 64-sample
    // blocks, so the best of the first lags).
    std::vector<double> sine(bank.sine.begin(), bank.sine.end());
    double best = 0;
    for (std::size_t lag = 0; lag < 256; ++lag) {
        std::vector<double> part(r.mono.begin() + static_cast<std::ptrdiff_t>(lag),
                                 r.mono.begin() + static_cast<std::ptrdiff_t>(lag + sine.size()));
        best = std::max(best, Correlation(part, sine));
    }
    EXPECT_GT(best, 0.99);
    const double root = CrossingRate(r.mono, at(0.01), at(0.19), kRate);
    EXPECT_NEAR(root, 441, 10);
    // Unlooped, it ends with its samples although the key is still held.
    EXPECT_LT(Peak(r.mono, at(0.25), at(0.5)), 1e-3);
    // An octave up doubles the pitch.
    EXPECT_NEAR(CrossingRate(r.mono, at(0.61), at(0.69), kRate) / root, 2.0, 0.1);
    // A key no zone holds is silent.
    EXPECT_LT(Peak(r.mono, at(0.9), at(1.15)), 1e-3);
    // The looped sound (0.07 s of samples) still sounds after most of a second.
    EXPECT_GT(Peak(r.mono, at(2.0), at(2.2)), 0.02);
    // The drum kit answers on bank 128 (channel 10) only.
    EXPECT_GT(Peak(r.mono, at(2.4), at(2.5)), 0.05);
    EXPECT_LT(Peak(r.mono, at(2.7), at(2.95)), 1e-3);
}

// Levels reach the synthesizer: half the sound's volume and half the instrument's are each
// 60 cB down, which FluidSynth plays 0.4 times as deep (it scales the initial attenuation it
// loads), so at 10^(-24 / 200) of the full level.
TEST_F(InstrumentExport, FluidSynthPlaysTheLevelsOfSoundAndInstrument) {
    if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
    CompilerPlan plan;
    plan.waves = {{.adpcm = false, .samples = bank.sine}};
    plan.envelopes = {{}};
    plan.keymaps = {{0, 127, 60, 60, 60, 0}, {0, 127, 72, 72, 72, 0}};
    plan.sounds = {{.envelope = kNoRecord, .keymap = 0, .wave = 0},
                   {.envelope = kNoRecord, .keymap = 1, .wave = 0, .volume = 64}};
    plan.instruments = {{.sounds = {0, 1}}, {.sounds = {0}, .volume = 64}};
    plan.banks = {{.sampleRate = 22050, .instruments = {0, 1}}};
    const CompiledBank c = CompileBank(plan);
    WriteFile(ctl, c.ctl);
    WriteFile(tbl, c.tbl);
    const std::string sf2 = dir / "levels.sf2";
    ExportSoundFont(ctl, tbl, sf2, {}, {});

    constexpr uint32_t kRate = 22050;
    auto at = [](double seconds) { return static_cast<std::size_t>(seconds * kRate); };
    const Rendered r = RenderNotes(dir.path(), sf2,
                                   {{0, 0, 0, 60, 127, 0.0, 0.15},
                                    {0, 0, 0, 72, 127, 0.3, 0.45},
                                    {1, 0, 1, 60, 127, 0.6, 0.75}},
                                   0.9, kRate);
    ASSERT_EQ(r.exitCode, 0) << r.messages;
    // This bank has no drum kit, which FluidSynth mentions for channel 10; nothing else.
    EXPECT_EQ(r.messages, "fluidsynth: warning: No preset found on channel 9 [bank=128 prog=0]\n");
    const double full = Peak(r.mono, at(0.02), at(0.12));
    ASSERT_GT(full, 0.05);
    const double expected = std::pow(10.0, -0.4 * VolumeCentibels(64) / 200.0);
    EXPECT_NEAR(Peak(r.mono, at(0.32), at(0.42)) / full, expected, 0.02);
    EXPECT_NEAR(Peak(r.mono, at(0.62), at(0.72)) / full, expected, 0.02);
}

TEST_F(InstrumentExport, FluidSynthSaysWhenItCannotReadAFile) {
    if (!HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
    // It exits 0 all the same, so its messages are what tells the render above apart.
    const std::string bad = dir / "bad.sf2";
    WriteFile(bad, ByteVec(64, 7));
    const Rendered r = RenderNotes(dir.path(), bad, {{0, 0, 0, 60, 127, 0, 0.1}}, 0.2, 22050);
    EXPECT_NE(r.messages, "");
}

}  // namespace
}  // namespace bh

namespace bh {
namespace {

// The instruments' oscillators by the example player's reading: the fixture's first field holds
// a tremolo (type 1), the second is made a vibrato (type 128) here.
TEST(SoundFontModulation, TremoloAndVibratoBecomeTheFormatsLfos) {
    test::CompiledBank bank = test::CompileBank(test::SimplePlan({}));
    const auto at = static_cast<std::size_t>(bank.instrumentAt[0]);
    bank.ctl[at + 4] = 1;    // TremType: sine tremolo
    bank.ctl[at + 5] = 40;   // TremRate: (259 - 40) x 16 ms a cycle
    bank.ctl[at + 6] = 8;    // TremDepth
    bank.ctl[at + 7] = 20;   // TremDelay: x 16384 us
    bank.ctl[at + 8] = 128;  // VibType: sine vibrato
    bank.ctl[at + 9] = 3;
    bank.ctl[at + 10] = 100;
    bank.ctl[at + 11] = 0;
    test::TempDir dir;
    const std::string ctl = dir / "b.ctl", tbl = dir / "b.tbl";
    test::WriteFile(ctl, bank.ctl);
    test::WriteFile(tbl, bank.tbl);
    for (bool modulation : {true, false}) {
        const SamplerInstruments inst =
            CollectInstruments(ctl, tbl, {.modulation = modulation}, {});
        const test::Sf2File f = test::ReadSf2(SoundFontBytes(inst, "m"));
        ASSERT_FALSE(f.instruments.empty());
        const test::Sf2Zone& z = f.instruments[0].zones.at(0);
        EXPECT_EQ(z.Has(sf2::kFreqModLfo), modulation);
        EXPECT_EQ(z.Has(sf2::kVibLfoToPitch), modulation);
        if (!modulation) continue;
        EXPECT_EQ(z.Get(sf2::kDelayModLfo).Signed(), (Timecents(20 * 16384.0)));
        EXPECT_EQ(
            z.Get(sf2::kFreqModLfo).Signed(),
            (static_cast<int32_t>(std::lround(1200 * std::log2(1e6 / (219 * 16000.0) / 8.176)))));
        // 127 - 8 by the squared law is 11 cB, swung half each way around the zone's level.
        EXPECT_EQ(z.Get(sf2::kModLfoToVolume).Signed(), 5);
        EXPECT_EQ(z.Get(sf2::kDelayVibLfo).Signed(), (-12000));
        EXPECT_EQ(
            z.Get(sf2::kFreqVibLfo).Signed(),
            (static_cast<int32_t>(std::lround(1200 * std::log2(1e6 / (256 * 16000.0) / 8.176)))));
        EXPECT_EQ(z.Get(sf2::kVibLfoToPitch).Signed(), std::lround(std::pow(1.03099303, 100)));
    }
}

}  // namespace
}  // namespace bh
