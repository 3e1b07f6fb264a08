#include "synth/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "bank/model.h"
#include "export/render.h"
#include "support/bank_compiler.h"

namespace bh {
namespace {

using test::CompileBank;
using test::CompilerPlan;

constexpr uint32_t kRate = 22050;  // the bank's and the output's: a sound at its key steps 1:1
constexpr int16_t kDc = 16384;

// A bank of raw 16-bit sounds: wave 0 a looped constant (levels are read off it), wave 1 a
// looped square of period 100 samples (pitches are read off it).
struct TestBank {
    CompilerPlan plan;
    BankModel model;
    SynthBank synth;
    std::vector<uint8_t> ctl, tbl;

    void Build() {
        const test::CompiledBank compiled = CompileBank(plan);
        ctl = compiled.ctl;
        tbl = compiled.tbl;
        model = ReadBankModel(ctl);
        synth.model = &model;
        synth.waves = DecodeSynthWaves(model, tbl);
    }
};

CompilerPlan DcPlan() {
    CompilerPlan plan;
    test::WavePlan dc;
    dc.adpcm = false;
    dc.samples.assign(2000, kDc);
    dc.loop = LoopRecord{100, 1900, kEndlessLoop};
    test::WavePlan square = dc;
    for (std::size_t i = 0; i < square.samples.size(); ++i) {
        square.samples[i] = (i % 100) < 50 ? kDc : static_cast<int16_t>(-kDc);
    }
    plan.waves = {dc, square};
    plan.envelopes = {test::EnvelopePlan{0, 1000000, 0, 127, 127}};
    plan.keymaps = {test::KeymapPlan{0, 127, 0, 127, 60, 0}};
    plan.sounds = {test::SoundPlan{0, 0, 0}, test::SoundPlan{0, 0, 1}};
    plan.instruments = {test::InstrumentPlan{{0}}, test::InstrumentPlan{{1}}};
    plan.banks = {test::BankPlan{static_cast<int32_t>(kRate), {0, 1}}};
    return plan;
}

SeqEvent Note(uint64_t tick, uint8_t key, uint8_t velocity, uint32_t length, uint8_t channel = 0) {
    SeqEvent e;
    e.Tick = tick;
    e.kind = SeqEvent::Kind::Note;
    e.Status = static_cast<uint8_t>(0x90 | channel);
    e.Data1 = key;
    e.Data2 = velocity;
    e.Value = length;
    return e;
}

SeqEvent Message(uint64_t tick, uint8_t status, uint8_t d1, uint8_t d2 = 0) {
    SeqEvent e;
    e.Tick = tick;
    e.Status = status;
    e.Data1 = d1;
    e.Data2 = d2;
    return e;
}

SeqEvent Meta(uint64_t tick, SeqEvent::Kind kind, uint8_t d1 = 0, uint8_t d2 = 0) {
    SeqEvent e;
    e.Tick = tick;
    e.kind = kind;
    e.Data1 = d1;
    e.Data2 = d2;
    return e;
}

// One track; 96 ticks a quarter at 120 a minute: 192 ticks a second.
CompressedSeq Song(std::vector<SeqEvent> events) {
    CompressedSeq song;
    song.Division = 96;
    SeqTrack t;
    t.Events = std::move(events);
    t.EndTick = t.Events.empty() ? 0 : t.Events.back().Tick;
    song.Tracks.push_back(std::move(t));
    return song;
}

std::vector<int16_t> RenderAll(SongRenderer& r, std::size_t block = 1000) {
    std::vector<int16_t> out;
    std::vector<int16_t> buf(2 * block);
    while (std::size_t n = r.Render(buf)) out.insert(out.end(), buf.begin(), buf.begin() + 2 * n);
    return out;
}

RenderOptions Options() {
    RenderOptions o;
    o.rate = kRate;
    o.fade = 1;
    o.modulation = false;  // the compiler gives every instrument an oscillator
    return o;
}

// The mean of channel c over frames [from, to).
double Mean(const std::vector<int16_t>& s, int c, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += s[2 * i + static_cast<std::size_t>(c)];
    return sum / static_cast<double>(to - from);
}

TEST(EnvelopeTest, SegmentsRampLinearlyAndReleaseFromWhereTheLevelIs) {
    Envelope env;
    env.AttackTime = 10000;
    env.AttackVolume = 100;
    env.DecayTime = 20000;
    env.DecayVolume = 50;
    env.ReleaseTime = 30000;
    EnvelopeState s(env);
    s.Advance(5000);
    EXPECT_NEAR(s.Level(), 50, 1e-9);  // half the attack
    s.Advance(5000);
    EXPECT_NEAR(s.Level(), 100, 1e-9);
    s.Advance(10000);
    EXPECT_NEAR(s.Level(), 75, 1e-9);  // half the decay
    s.Advance(60000);
    EXPECT_NEAR(s.Level(), 50, 1e-9);
    EXPECT_EQ(s.stage(), EnvelopeState::Stage::Sustain);
    s.Release();
    s.Advance(15000);
    EXPECT_NEAR(s.Level(), 25, 1e-9);
    s.Advance(15000);
    EXPECT_EQ(s.stage(), EnvelopeState::Stage::Done);

    // Let go in the attack: the release starts at the level reached, over the whole time.
    EnvelopeState early(env);
    early.Advance(2500);
    early.Release();
    early.Advance(15000);
    EXPECT_NEAR(early.Level(), 12.5, 1e-9);
}

TEST(EnvelopeTest, NegativeDecayTimeHoldsTheAttackLevel) {
    Envelope env;
    env.AttackTime = 1000;
    env.AttackVolume = 90;
    env.DecayTime = -1;
    env.DecayVolume = 10;
    EnvelopeState s(env);
    s.Advance(1e7);
    EXPECT_NEAR(s.Level(), 90, 1e-9);
}

TEST(SynthLawTest, LoudnessIsTheSquareOfTheProductOfTheLevels) {
    struct Case {
        uint8_t velocity, sampleVolume, instVolume, cc7, cc11;
        double expected;  // of full scale, before the pan
    };
    const Case cases[] = {
        {127, 127, 127, 0xFF, 0xFF, 1.0},
        {64, 127, 127, 0xFF, 0xFF, std::pow(64 / 127.0, 2)},
        {127, 64, 127, 0xFF, 0xFF, std::pow(64 / 127.0, 2)},
        {127, 127, 32, 0xFF, 0xFF, std::pow(32 / 127.0, 2)},
        {127, 127, 32, 100, 0xFF, std::pow(100 / 127.0, 2)},  // controller 7 replaces Volume
        {100, 127, 127, 0xFF, 50, std::pow(100 / 127.0 * 50 / 127.0, 2)},
    };
    for (const Case& c : cases) {
        TestBank bank;
        bank.plan = DcPlan();
        bank.plan.sounds[0].volume = c.sampleVolume;
        bank.plan.instruments[0].volume = c.instVolume;
        bank.Build();
        std::vector<SeqEvent> events;
        if (c.cc7 != 0xFF) events.push_back(Message(0, 0xB0, 7, c.cc7));
        if (c.cc11 != 0xFF) events.push_back(Message(0, 0xB0, 11, c.cc11));
        events.push_back(Note(0, 60, c.velocity, 192));
        SongRenderer r(bank.synth, Song(events), Options());
        const std::vector<int16_t> s = RenderAll(r);
        const double centre = std::sqrt(0.5);
        const double want = c.expected * kDc * centre;
        EXPECT_NEAR(Mean(s, 0, 2000, 10000), want, 1.0 + want * 1e-3) << int(c.velocity);
        EXPECT_NEAR(Mean(s, 1, 2000, 10000), want, 1.0 + want * 1e-3);
        // 40 dB per decade of each level, not 20.
        EXPECT_EQ(r.Skipped().size(), 0u);
    }
    const double levels[] = {63.5, 127};
    EXPECT_NEAR(20 * std::log10(LevelsToAmplitude(levels)), 40 * std::log10(0.5), 1e-9);
}

TEST(SynthLawTest, PanIsEqualPowerWithSixtyFourTheCentre) {
    struct Case {
        uint8_t instPan, samplePan;
        double left, right;
    };
    const double c = std::sqrt(0.5);
    const Case cases[] = {{0, 64, 1, 0}, {64, 64, c, c},   {127, 64, 0, 1},
                          {64, 0, 1, 0}, {100, 100, 0, 1}, {64, 127, 0, 1}};
    for (const Case& k : cases) {
        TestBank bank;
        bank.plan = DcPlan();
        bank.plan.instruments[0].pan = k.instPan;
        bank.plan.sounds[0].pan = k.samplePan;
        bank.Build();
        SongRenderer r(bank.synth, Song({Note(0, 60, 127, 192)}), Options());
        const std::vector<int16_t> s = RenderAll(r);
        EXPECT_NEAR(Mean(s, 0, 2000, 10000), k.left * kDc, 2)
            << int(k.instPan) << " " << int(k.samplePan);
        EXPECT_NEAR(Mean(s, 1, 2000, 10000), k.right * kDc, 2);
    }
    const auto g = PanGains(64);
    EXPECT_NEAR(g[0] * g[0] + g[1] * g[1], 1.0, 1e-12);
}

// Upward zero crossings a second of the left channel over frames [from, to).
double Frequency(const std::vector<int16_t>& s, std::size_t from, std::size_t to) {
    int n = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (s[2 * (i - 1)] < 0 && s[2 * i] >= 0) ++n;
    }
    return n * static_cast<double>(kRate) / static_cast<double>(to - from);
}

TEST(SynthLawTest, KeysAboveAnOctaveOverKeyBaseStayAtTheCeiling) {
    TestBank bank;
    bank.plan = DcPlan();
    bank.Build();
    struct Case {
        uint8_t key;
        double ratio;
    };
    const Case cases[] = {{60, 1.0},
                          {67, std::exp2(7 / 12.0)},
                          {72, kMaxPitchRatio},
                          {84, kMaxPitchRatio},
                          {127, kMaxPitchRatio},
                          {48, 0.5}};
    for (const Case& c : cases) {
        std::vector<SeqEvent> events = {Message(0, 0xC0, 1), Note(0, c.key, 127, 384)};
        SongRenderer r(bank.synth, Song(events), Options());
        const std::vector<int16_t> s = RenderAll(r);
        EXPECT_NEAR(Frequency(s, 1000, 30000), kRate / 100.0 * c.ratio, 1.5)
            << int(c.key) << " " << s.size() << " " << s[2000] << " " << s[2100] << " "
            << r.Frames();
    }
    EXPECT_DOUBLE_EQ(PitchRatio(96, 60, 50, 0), kMaxPitchRatio);
    EXPECT_NEAR(PitchRatio(60, 60, 50, 0), std::exp2(50 / 1200.0), 1e-12);
}

TEST(SynthLawTest, PitchBendSpansTheInstrumentsBendRange) {
    struct Case {
        uint16_t range;  // 0: the player's 200
        uint16_t bend;   // 14 bits, 8192 the centre
        double cents;
    };
    const Case cases[] = {{0, 16383, 200.0 * 8191 / 8192},
                          {100, 16383, 100.0 * 8191 / 8192},
                          {1200, 0, -1200},
                          {700, 8192, 0}};
    for (const Case& c : cases) {
        TestBank bank;
        bank.plan = DcPlan();
        bank.plan.instruments[1].bendRange = c.range;
        bank.Build();
        std::vector<SeqEvent> events = {Message(0, 0xC0, 1),
                                        Message(0, 0xE0, static_cast<uint8_t>(c.bend & 0x7F),
                                                static_cast<uint8_t>(c.bend >> 7)),
                                        Note(0, 55, 127, 384)};
        SongRenderer r(bank.synth, Song(events), Options());
        const std::vector<int16_t> s = RenderAll(r);
        const double want = kRate / 100.0 * std::exp2((-500 + c.cents) / 1200.0);
        EXPECT_NEAR(Frequency(s, 1000, 30000), want, 1.5) << c.range << " " << c.bend;
    }
}

TEST(SynthLawTest, ALoopPlaysTwiceThenTheSongFadesOut) {
    TestBank bank;
    bank.plan = DcPlan();
    bank.Build();
    using Kind = SeqEvent::Kind;
    // One note a second inside an endless loop of two seconds.
    const CompressedSeq song = Song({Meta(0, Kind::LoopStart), Note(0, 60, 127, 96),
                                     Note(192, 62, 127, 96), Meta(384, Kind::LoopEnd, 0xFF, 0xFF)});
    RenderOptions o = Options();
    o.loops = 2;
    o.fade = 1.5;
    SongRenderer r(bank.synth, song, o);
    EXPECT_TRUE(r.Fades());
    EXPECT_NEAR(r.Seconds(), 4.0 + 1.5, 0.01);
    // Two plays and what the fade takes of a third.
    ASSERT_EQ(r.Notes().size(), 6u);
    EXPECT_NEAR(r.Notes()[2].start, 2.0, 1e-6);
    EXPECT_NEAR(r.Notes()[5].start, 5.0, 1e-6);
    const std::vector<int16_t> s = RenderAll(r);
    ASSERT_EQ(s.size(), 2 * r.Frames());
    const double full = Mean(s, 0, 3 * kRate, 3 * kRate + 2000);
    EXPECT_GT(full, 1000);
    // A sixth of the way through the fade the song's level is five sixths, under the square law.
    const auto mid = static_cast<std::size_t>(4.25 * kRate);
    EXPECT_NEAR(Mean(s, 0, mid - 20, mid + 20), full * std::pow(5 / 6.0, 2), full * 0.01);
    EXPECT_LT(std::abs(s[s.size() - 2]), 20);

    // A count of its own smaller than --loops is kept: one jump back, then the song ends.
    const CompressedSeq once =
        Song({Meta(0, Kind::LoopStart), Note(0, 60, 127, 96), Meta(192, Kind::LoopEnd, 1, 1)});
    o.loops = 5;
    SongRenderer r2(bank.synth, once, o);
    EXPECT_FALSE(r2.Fades());
    EXPECT_EQ(r2.Notes().size(), 2u);
}

TEST(SynthLawTest, ASongLongerThanTheLimitIsRefusedBeforeAnyFrame) {
    TestBank bank;
    bank.plan = DcPlan();
    bank.Build();
    RenderOptions o = Options();
    o.maxSeconds = 10;
    EXPECT_THROW(SongRenderer(bank.synth, Song({Note(0, 60, 127, 192 * 20)}), o), SongTooLong);
    // A loop of no time cannot make the song endless; one of events alone is bounded by them.
    using Kind = SeqEvent::Kind;
    SongRenderer empty(bank.synth,
                       Song({Meta(0, Kind::LoopStart), Meta(0, Kind::LoopEnd, 0xFF, 0xFF)}), o);
    EXPECT_EQ(empty.Frames(), 0u);
    CompressedSeq fast = Song({Message(0, 0xB0, 7, 100), Meta(0, Kind::LoopStart),
                               Message(1, 0xB0, 7, 90), Meta(1, Kind::LoopEnd, 0xFF, 0xFF)});
    SeqEvent zeroTempo = Meta(0, Kind::Tempo);
    fast.Tracks[0].Events.insert(fast.Tracks[0].Events.begin(), zeroTempo);
    o.maxEvents = 10000;
    EXPECT_THROW(SongRenderer(bank.synth, fast, o), SongTooLong);
}

TEST(SynthTest, NotesTheBankCannotPlayAreNamedOncePerCause) {
    TestBank bank;
    bank.plan = DcPlan();
    bank.plan.keymaps[0].keyMax = 70;
    bank.Build();
    std::vector<SeqEvent> events;
    for (int k = 0; k < 10; ++k) {
        events.push_back(Note(static_cast<uint64_t>(k) * 10, 80, 100, 5));
        events.push_back(Message(static_cast<uint64_t>(k) * 10, 0xC1, 9));
        events.push_back(Note(static_cast<uint64_t>(k) * 10 + 1, 60, 100, 5, 1));
    }
    SongRenderer r(bank.synth, Song(events), Options());
    EXPECT_EQ(r.Skipped(),
              (std::vector<std::string>{"program 9: no instrument for it (Inst_10)",
                                        "Inst_1: no sound for key 80 at the velocities played"}));
}

TEST(SynthTest, RenderingInAnyBlocksGivesTheSameSamples) {
    TestBank bank;
    bank.plan = DcPlan();
    bank.plan.instruments[1].sounds = {1};
    bank.Build();
    std::vector<SeqEvent> events = {Message(0, 0xC0, 1), Note(0, 60, 127, 100),
                                    Note(37, 64, 90, 70), Message(50, 0xE0, 0, 80),
                                    Note(80, 67, 60, 50)};
    SongRenderer a(bank.synth, Song(events), Options());
    SongRenderer b(bank.synth, Song(events), Options());
    EXPECT_EQ(RenderAll(a, 4096), RenderAll(b, 7));
    EXPECT_EQ(a.Peak(), b.Peak());
}

TEST(SynthTest, VibratoAndTremoloFollowTheExamplePlayersReading) {
    Modulator vib{128, 3, 100, 2};
    EXPECT_TRUE(vib.Vibrato());
    EXPECT_DOUBLE_EQ(vib.DelayMicroseconds(), 2 * 16384.0);
    EXPECT_DOUBLE_EQ(vib.CycleMicroseconds(), 256 * 16000.0);
    EXPECT_NEAR(vib.VibratoCents(), std::pow(1.03099303, 100), 1e-9);
    EXPECT_EQ(vib.Shape(1000), 0.0);  // in its delay
    Modulator square{2, 0, 40, 0};
    EXPECT_TRUE(square.Tremolo());
    EXPECT_DOUBLE_EQ(square.CycleMicroseconds(), 256 * 16000.0);
    EXPECT_EQ(square.Shape(0), 1.0);
    EXPECT_EQ(square.Shape(130 * 16000.0), -1.0);
    EXPECT_FALSE((Modulator{5, 0, 0, 0}).Vibrato() || (Modulator{5, 0, 0, 0}).Tremolo());
}

}  // namespace
}  // namespace bh
