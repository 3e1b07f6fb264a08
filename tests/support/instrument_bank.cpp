#include "support/instrument_bank.h"

#include <cmath>
#include <numbers>

namespace bh::test {
namespace {

std::vector<int16_t> Sine(int32_t n, double period, double amplitude) {
    std::vector<int16_t> out(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < out.size(); ++k) {
        out[k] = static_cast<int16_t>(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * static_cast<double>(k) / period)));
    }
    return out;
}

// The plan's waves, in this order.
enum Wave { kSine, kLoop, kDrum, kOther, kUnknown };

}  // namespace

CompilerPlan InstrumentPlan() {
    CompilerPlan plan;
    plan.books = {RealisticBook(2)};
    WavePlan sine{.adpcm = false, .samples = Sine(4410, 50, 12000)};  // 441 Hz at 22050 Hz
    WavePlan loop{.adpcm = true,
                  .samples = Sine(1600, 40, 10000),
                  .book = 0,
                  .loop = LoopRecord{400, 1600, kEndlessLoop}};
    WavePlan drum{.adpcm = false, .samples = Sine(2205, 25, 16000)};
    WavePlan other{.adpcm = false,
                   .samples = Sine(1000, 100, 9000),
                   .loop = LoopRecord{100, 900, kEndlessLoop}};
    WavePlan unknown{.adpcm = false, .samples = Sine(32, 8, 1000)};
    plan.waves = {sine, loop, drum, other, unknown};

    plan.envelopes = {{10000, 500000, 200000, 120, 60}, {0, -1, 100000, 127, 0}};
    plan.keymaps = {{0, 127, 48, 72, 60, 0},      {0, 127, 73, 90, 80, 120},
                    {200, 255, 91, 95, 200, -30}, {0, 127, 80, 70, 60, 0},
                    {0, 127, 0, 127, 60, 0},      {0, 127, 35, 40, 36, 0},
                    {0, 127, 0, 127, 69, 0}};
    plan.sounds = {
        {.envelope = kNoRecord, .keymap = 0, .wave = kSine},
        {.envelope = 0, .keymap = 1, .wave = kLoop, .pan = 100, .volume = 90},
        {.envelope = 1, .keymap = 2, .wave = kSine},
        {.envelope = kNoRecord, .keymap = 3, .wave = kSine},
        {.envelope = kNoRecord, .keymap = 4, .wave = kUnknown},
        {.envelope = kNoRecord, .keymap = 5, .wave = kDrum},
        {.envelope = kNoRecord, .keymap = 6, .wave = kOther},
    };
    plan.instruments = {
        {.sounds = {0, 1, 2, 3, 4}, .volume = 100, .pan = 40}, {.sounds = {5}}, {.sounds = {6}}};
    plan.banks = {{.sampleRate = 22050, .instruments = {0, kNoRecord}, .percussion = 1},
                  {.sampleRate = 0, .instruments = {2}}};
    return plan;
}

InstrumentBank BuildInstrumentBank(const CompilerPlan& plan) {
    const CompiledBank c = CompileBank(plan);
    InstrumentBank out;
    out.ctl = c.ctl;
    out.tbl = c.tbl;
    out.ctl.at(static_cast<std::size_t>(c.waveAt.at(kUnknown)) + 8) = 9;  // Typ
    out.sine = c.decoded.at(kSine);
    out.loop = c.decoded.at(kLoop);
    out.drum = c.decoded.at(kDrum);
    out.other = c.decoded.at(kOther);
    out.loopStart = plan.waves[kLoop].loop->start;
    out.loopEnd = plan.waves[kLoop].loop->end;
    return out;
}

}  // namespace bh::test
