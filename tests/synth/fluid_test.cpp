// FluidSynth as the independent check of the player: the song's MIDI file (as 'midi' writes
// it) played through the bank's SoundFont (as 'sf2' writes it) against the render.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "bank/model.h"
#include "export/midi.h"
#include "export/render.h"
#include "export/sf2.h"
#include "support/bank_compiler.h"
#include "support/builders.h"
#include "support/fluid.h"
#include "support/seq_builder.h"
#include "synth/synth.h"

namespace bh {
namespace {

constexpr uint32_t kRate = 22050;
constexpr double kWindow = 0.005;  // seconds of each loudness value

// RMS over windows of kWindow seconds.
std::vector<double> Contour(const std::vector<double>& s) {
    const auto n = static_cast<std::size_t>(kWindow * kRate);
    std::vector<double> out;
    for (std::size_t at = 0; at + n <= s.size(); at += n) {
        double sum = 0;
        for (std::size_t i = at; i < at + n; ++i) sum += s[i] * s[i];
        out.push_back(std::sqrt(sum / static_cast<double>(n)));
    }
    return out;
}

// The windows where the level first rises past 3 % of the loudest after a quiet stretch.
std::vector<double> Onsets(const std::vector<double>& contour) {
    const double top = *std::max_element(contour.begin(), contour.end());
    std::vector<double> out;
    bool quiet = true;
    for (std::size_t k = 0; k < contour.size(); ++k) {
        if (quiet && contour[k] > 0.03 * top) {
            out.push_back(static_cast<double>(k) * kWindow);
            quiet = false;
        } else if (contour[k] < 0.005 * top) {
            quiet = true;
        }
    }
    return out;
}

TEST(FluidSynthCheck, TheRenderHasItsNotesWhereFluidSynthHasThemAndTheSameContour) {
    if (!test::HaveFluidSynth()) GTEST_SKIP() << "fluidsynth is not installed";
    test::TempDir dir;
    // Two instruments of looped sounds; the fixture's oscillators off on both sides.
    test::SimpleBank simple;
    simple.instruments = 2;
    simple.waveSamples = 3000;
    const test::CompiledBank compiled = test::CompileBank(test::SimplePlan(simple));
    const std::string ctl = dir / "b.ctl", tbl = dir / "b.tbl", sf2 = dir / "b.sf2";
    test::WriteFile(ctl, compiled.ctl);
    test::WriteFile(tbl, compiled.tbl);
    ExportSoundFont(ctl, tbl, sf2, {.modulation = false}, {});

    // Notes of several lengths, keys and velocities with silence between, a program change, a
    // tempo change and a controller 7.
    test::SongTrack t{0, {}, 0};
    uint64_t tick = 0;
    const uint8_t velocities[] = {127, 90, 60, 110, 40, 127, 80, 100};
    for (int n = 0; n < 8; ++n) {
        const auto key = static_cast<uint8_t>(50 + 3 * n);
        if (n == 3) t.events.push_back({tick, {0xC0, 1}});
        if (n == 4) t.events.push_back({tick, {0xFF, 0x51, 0x07, 0xA1, 0x20}});  // 500 000 -> 0.5 s
        if (n == 6) t.events.push_back({tick, {0xB0, 7, 80}});
        t.events.push_back({tick, {0x90, key, velocities[n]}});
        t.events.push_back({tick + 40 + 8 * static_cast<uint64_t>(n), {0x80, key, 0}});
        tick += 144;
    }
    t.end = tick;
    const test::ByteVec entry = test::CompressSong(test::Song{96, {t}});
    const std::string mid = dir / "song.mid";
    test::WriteFile(mid, CompressedSeqToMidi(DecodeCompressedSeq(entry)));

    const BankModel model = ReadBankModel(compiled.ctl);
    SynthBank bank;
    bank.model = &model;
    bank.waves = DecodeSynthWaves(model, compiled.tbl);
    RenderOptions options;
    options.rate = kRate;
    options.modulation = false;
    SongRenderer r(bank, DecodeCompressedSeq(entry), options);
    std::vector<int16_t> stereo(2 * r.Frames());
    r.Render(stereo);
    std::vector<double> ours;
    for (std::size_t i = 0; i < r.Frames(); ++i) {
        ours.push_back((stereo[2 * i] + stereo[2 * i + 1]) / 32768.0);
    }

    const test::Rendered fluid = test::RenderMidi(dir.path(), sf2, mid, kRate);
    ASSERT_EQ(fluid.exitCode, 0) << fluid.messages;

    const std::vector<double> a = Contour(ours), b = Contour(fluid.mono);
    const std::vector<double> onsetsA = Onsets(a), onsetsB = Onsets(b);
    ASSERT_EQ(onsetsA.size(), 8u);
    ASSERT_EQ(onsetsB.size(), 8u);
    double worst = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        worst = std::max(worst, std::abs(onsetsA[k] - onsetsB[k]));
        EXPECT_NEAR(onsetsA[k], onsetsB[k], 0.010) << k;
        EXPECT_NEAR(onsetsA[k], r.Notes()[k].start, 0.010) << k;
    }
    // The contours in dB over the stretch both play, each against its own loudest.
    const std::size_t n = std::min(a.size(), b.size());
    const double topA = *std::max_element(a.begin(), a.end());
    const double topB = *std::max_element(b.begin(), b.end());
    std::vector<double> dbA, dbB;
    for (std::size_t k = 0; k < n; ++k) {
        dbA.push_back(20 * std::log10(std::max(a[k] / topA, 1e-3)));
        dbB.push_back(20 * std::log10(std::max(b[k] / topB, 1e-3)));
    }
    const double linear = test::Correlation(
        std::vector<double>(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(n)),
        std::vector<double>(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n)));
    const double db = test::Correlation(dbA, dbB);
    std::printf("onsets apart at most %.1f ms; contour correlation: linear %.3f, dB %.3f\n",
                worst * 1000, linear, db);
    EXPECT_GT(linear, 0.9);
    EXPECT_GT(db, 0.95);
}

}  // namespace
}  // namespace bh
