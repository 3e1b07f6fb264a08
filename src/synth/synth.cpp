#include "synth/synth.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <set>

#include "common/error.h"
#include "common/text.h"
#include "seq/seq_bank.h"

namespace bh {

// ---------------------------------------------------------------------------------------------
// The laws

double LevelsToAmplitude(std::span<const double> levels) {
    double a = 1.0;
    for (double v : levels) a *= std::clamp(v, 0.0, 127.0) / 127.0;
    // The player squares the product "to give something close to loudness".
    return a * a;
}

std::array<double, 2> PanGains(int32_t pan) {
    pan = std::clamp(pan, 0, 127);
    // 64 is the exact centre although it is not the middle of 0..127: each side has its own
    // scale so that 0 and 127 are fully left and right.
    const double x = pan <= 64 ? pan / 128.0 : 0.5 + (pan - 64) / 126.0;
    const double angle = x * std::numbers::pi / 2;
    return {std::cos(angle), std::sin(angle)};
}

double PitchRatio(int32_t key, int32_t keyBase, int32_t detune, double cents) {
    const double c = (key - keyBase) * 100.0 + detune + cents;
    return std::min(std::exp2(c / 1200.0), kMaxPitchRatio);
}

// ---------------------------------------------------------------------------------------------
// Envelope

void EnvelopeState::Advance(double microseconds) {
    time_ += microseconds;
    for (;;) {
        switch (stage_) {
            case Stage::Attack: {
                if (!has_) {
                    level_ = 127;
                    stage_ = Stage::Sustain;
                    return;
                }
                const double t = std::max<int32_t>(env_.AttackTime, 0);
                if (time_ >= t) {
                    time_ -= t;
                    level_ = env_.AttackVolume;
                    stage_ = Stage::Decay;
                    continue;
                }
                level_ = env_.AttackVolume * time_ / t;
                return;
            }
            case Stage::Decay: {
                // A negative time is the banks' "for ever": the level stays where the attack
                // left it.
                if (env_.DecayTime < 0) {
                    level_ = env_.AttackVolume;
                    return;
                }
                const double t = env_.DecayTime;
                if (time_ >= t) {
                    time_ -= t;
                    level_ = env_.DecayVolume;
                    stage_ = Stage::Sustain;
                    return;
                }
                level_ = env_.AttackVolume + (env_.DecayVolume - env_.AttackVolume) * time_ / t;
                return;
            }
            case Stage::Sustain:
                return;
            case Stage::Release: {
                // A release "for ever" would keep a voice for the rest of the song; it ends at
                // once, as a time of 0 does.
                const double t = has_ ? std::max<int32_t>(env_.ReleaseTime, 0) : 0;
                if (time_ >= t) {
                    level_ = 0;
                    stage_ = Stage::Done;
                    return;
                }
                level_ = from_ * (1.0 - time_ / t);
                return;
            }
            case Stage::Done:
                level_ = 0;
                return;
        }
    }
}

void EnvelopeState::Release() {
    if (stage_ == Stage::Release || stage_ == Stage::Done) return;
    from_ = level_;
    time_ = 0;
    stage_ = Stage::Release;
}

// ---------------------------------------------------------------------------------------------
// Vibrato and tremolo

namespace {
constexpr double kOscStepMicroseconds = 16000;

// 1 sine, 2 square, 3 saw down, 4 saw up.
int32_t ShapeOf(const Modulator& m) {
    return m.Tremolo() ? m.type : m.type - 127;
}

}  // namespace

double Modulator::CycleMicroseconds() const {
    const int32_t shape = ShapeOf(*this);
    const int32_t steps = shape == 1 ? 259 - rate : 256 - rate;
    return steps * kOscStepMicroseconds;
}

double Modulator::Shape(double microseconds) const {
    if (!Vibrato() && !Tremolo()) return 0;
    const double t = microseconds - DelayMicroseconds();
    if (t < 0) return 0;
    // The oscillator moves in steps of 16 ms, as the example player's timer does.
    const int32_t shape = ShapeOf(*this);
    const auto steps = static_cast<int64_t>(CycleMicroseconds() / kOscStepMicroseconds);
    const auto step = static_cast<int64_t>(t / kOscStepMicroseconds);
    const double phase = static_cast<double>(step % steps) / static_cast<double>(steps);
    switch (shape) {
        case 1:
            return std::sin(2 * std::numbers::pi * phase);
        case 2:
            return phase < 0.5 ? 1.0 : -1.0;
        case 3:
            return 1.0 - 2.0 * phase;
        default:
            return -1.0 + 2.0 * phase;
    }
}

double Modulator::VibratoCents() const {
    return std::pow(1.03099303, depth);
}

// ---------------------------------------------------------------------------------------------
// The bank

const InstrumentNode* SynthBank::Program(uint8_t program) const {
    const BankNode& b = Node();
    if (program >= b.instruments.size()) return nullptr;
    return model->Instrument(b.instruments[program]);
}

// ---------------------------------------------------------------------------------------------
// The engine: the song's events in time order (loops played as the options say), the channels
// and the voices. The renderer runs one without sound to learn the song, then one for real.

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr uint32_t kBlock = 128;  // frames at most between two updates of the voices' levels
constexpr std::size_t kMaxListedNotes = std::size_t{1} << 20;
constexpr std::size_t kMaxLoopMarks = 4096;
constexpr uint32_t kDefaultTempo = 500000;  // 120 quarters a minute
constexpr uint64_t kMaxStep = uint64_t{1} << 48;

struct Channel {
    uint8_t program = 0;
    const InstrumentNode* inst = nullptr;
    double volume = 127, pan = 64, expression = 127;
    int32_t bend = 8192;
    int32_t bendRange = 200;
    bool sustain = false;
};

struct Voice {
    bool active = false;
    uint8_t channel = 0, key = 0, velocity = 0;
    uint64_t offTick = kNever;  // when the song lets the key go
    bool held = false;          // let go while the pedal was down
    uint64_t order = 0;         // when it began, for stealing
    const SynthWave* wave = nullptr;
    uint32_t size = 0;
    bool looping = false;
    uint32_t loopStart = 0, loopEnd = 0, loopsLeft = 0;
    uint64_t pos = 0;  // 32.32 samples
    EnvelopeState env;
    double baseCents = 0;  // key, KeyBase and Detune
    double sampleVolume = 127;
    int32_t samplePan = 64;
    Modulator mods[2];
    double age = 0;        // microseconds since the note began
    double rateRatio = 1;  // the bank's rate over the output's

    bool Looping() const { return looping && loopsLeft > 0; }

    // Moves pos back into the loop after it ran past its end; false when the sound is over.
    bool Wrap() {
        const uint64_t idx = pos >> 32;
        const uint32_t limit = Looping() ? loopEnd : size;
        if (idx < limit) return true;
        if (!Looping()) return false;
        const uint64_t len = loopEnd - loopStart;
        const uint64_t wraps = (idx - loopStart) / len;
        if (loopsLeft == kEndlessLoop || wraps <= loopsLeft) {
            pos -= (wraps * len) << 32;
            if (loopsLeft != kEndlessLoop) loopsLeft -= static_cast<uint32_t>(wraps);
        } else {
            pos -= (uint64_t{loopsLeft} * len) << 32;
            loopsLeft = 0;
        }
        return (pos >> 32) < (Looping() ? loopEnd : size);
    }

    // Adds n frames to out (interleaved) with the gains ramping from g0 to g1; false when the
    // sound ran out.
    bool Mix(float* out, uint32_t n, const float g0[2], const float g1[2], uint64_t step) {
        const int16_t* d = wave->samples.data();
        const float inv = 1.0f / static_cast<float>(n);
        const float dl = (g1[0] - g0[0]) * inv, dr = (g1[1] - g0[1]) * inv;
        float gl = g0[0], gr = g0[1];
        uint32_t done = 0;
        while (done < n) {
            if (!Wrap()) return false;
            const uint32_t limit = Looping() ? loopEnd : size;
            const uint64_t safe = uint64_t{limit - 1} << 32;
            uint32_t m = 1;
            if (pos < safe) {
                const uint64_t k = (safe - pos + step - 1) / step;
                m = static_cast<uint32_t>(std::min<uint64_t>(k, n - done));
                for (uint32_t i = 0; i < m; ++i) {
                    const auto idx = static_cast<std::size_t>(pos >> 32);
                    const float frac =
                        static_cast<float>(static_cast<uint32_t>(pos)) * 2.3283064e-10f;
                    const float a = d[idx];
                    const float s = a + (static_cast<float>(d[idx + 1]) - a) * frac;
                    out[0] += s * gl;
                    out[1] += s * gr;
                    out += 2;
                    gl += dl;
                    gr += dr;
                    pos += step;
                }
            } else {
                // The last sample before the loop's end leads to its start, or to silence.
                const auto idx = static_cast<std::size_t>(pos >> 32);
                const float frac = static_cast<float>(static_cast<uint32_t>(pos)) * 2.3283064e-10f;
                const float a = d[idx];
                const float b = Looping() ? d[loopStart] : 0.0f;
                const float s = a + (b - a) * frac;
                out[0] += s * gl;
                out[1] += s * gr;
                out += 2;
                gl += dl;
                gr += dr;
                pos += step;
            }
            done += m;
        }
        return true;
    }

    // Only the position moves: the pass without sound.
    bool Skip(uint32_t n, uint64_t step) {
        if (!Wrap()) return false;
        pos += step * n;
        return Wrap();
    }
};

struct TrackCursor {
    const SeqTrack* track = nullptr;
    std::size_t next = 0;
    uint64_t offset = 0;  // ticks the loops played so far add
    struct Open {
        std::size_t at;  // the loop start event
        uint64_t tick;   // its own tick
    };
    std::vector<Open> open;
    struct Count {
        uint32_t jumpsLeft;
        uint32_t played;  // times the loop's end was reached
    };
    std::map<std::size_t, Count> loops;  // per loop end event that is counting
    bool cut = false;  // a loop the options cut short: it plays on for ever, fading

    bool Done() const { return next >= track->Events.size(); }
    uint64_t Tick() const { return track->Events[next].Tick + offset; }
};

}  // namespace

class SongRenderer::Engine {
  public:
    Engine(const SynthBank& bank, const CompressedSeq& song, const RenderOptions& options, bool dry)
        : bank_(bank), song_(song), options_(options), dry_(dry) {
        for (const SeqTrack& t : song.Tracks) {
            TrackCursor cursor;
            cursor.track = &t;
            tracks_.push_back(std::move(cursor));
        }
        bankRate_ = bank.Node().rec.SampleRate > 0 ? bank.Node().rec.SampleRate : 44100;
        SetTempo(kDefaultTempo);
        for (uint8_t c = 0; c < 16; ++c) Program(channels_[c], 0);
        limitFrames_ = options.maxSeconds * options.rate;
    }

    // The pass without sound: its end, its fade and its notes.
    void Learn(uint64_t& frames, uint64_t& fadeFrom, std::vector<SongNote>& notes,
               std::vector<SongLoopMark>& loopMarks, std::vector<std::string>& skipped) {
        const auto fadeFrames = static_cast<uint64_t>(std::max(0.0, options_.fade) * options_.rate);
        for (;;) {
            Events();
            bool allDone = true, anyCut = false;
            for (const TrackCursor& t : tracks_) {
                if (t.cut)
                    anyCut = true;
                else if (!t.Done())
                    allDone = false;
            }
            if (allDone && anyCut) {
                // Tracks that do not loop play to their end before the fade.
                fadeFrom = std::max(cutFrame_, plainEnd_);
                frames = fadeFrom + fadeFrames;
                break;
            }
            if (allDone && !AnyVoice() && now_ >= lastEventFrame_) {
                fadeFrom = frames = now_;
                break;
            }
            if (static_cast<double>(now_) > limitFrames_) TooLong();
            Run(kBlock, nullptr);
        }
        // The notes of the fade too.
        if (frames > now_) Run(frames - now_, nullptr);
        for (std::size_t k : pendingNotes_)
            notes_[k].end = static_cast<double>(frames) / options_.rate;
        notes = std::move(notes_);
        loopMarks = std::move(loopMarks_);
        skipped = Causes();
    }

    // Advances n frames, adding the voices to mix (interleaved) when given.
    void Run(uint64_t n, float* mix) {
        while (n > 0) {
            Events();
            uint64_t m = std::min<uint64_t>(n, kBlock);
            // No event due (an infinite nextFrame_) leaves the block whole.
            const double gap = std::ceil(nextFrame_ - static_cast<double>(now_));
            if (gap > 0 && gap < static_cast<double>(m)) m = static_cast<uint64_t>(gap);
            m = std::max<uint64_t>(m, 1);
            Voices(static_cast<uint32_t>(m), mix);
            if (mix != nullptr) mix += 2 * m;
            now_ += m;
            n -= m;
        }
    }

  private:
    [[noreturn]] void TooLong() const {
        throw SongTooLong(std::string(msg::kSongTooLong) + " (mehr als " +
                          Dec(static_cast<int64_t>(options_.maxSeconds)) + " Sekunden)");
    }

    void SetTempo(uint32_t microsPerQuarter) {
        framesPerTick_ =
            static_cast<double>(microsPerQuarter) / song_.Division / 1e6 * options_.rate;
    }

    void Program(Channel& ch, uint8_t program) {
        ch.program = program;
        ch.inst = bank_.Program(program);
        if (ch.inst != nullptr) {
            ch.volume = ch.inst->rec.Volume;
            ch.pan = ch.inst->rec.Pan;
            ch.bendRange = ch.inst->rec.BendRange != 0 ? ch.inst->rec.BendRange : 200;
        }
    }

    bool AnyVoice() const {
        return std::any_of(voices_.begin(), voices_.end(), [](const Voice& v) { return v.active; });
    }

    static uint64_t Frame(double frame) {
        return static_cast<uint64_t>(std::llround(std::clamp(frame, 0.0, 9e18)));
    }

    // The frame of a tick from the tempo in force now.
    double FrameOf(uint64_t tick) const {
        return curFrame_ + static_cast<double>(tick - curTick_) * framesPerTick_;
    }

    void MoveTo(uint64_t tick) {
        curFrame_ = FrameOf(tick);
        curTick_ = tick;
    }

    // Handles every event due by now, and finds when the next one is due.
    void Events() {
        for (;;) {
            // Keys let go first at a tick, so that a note that starts again on the same key is
            // not ended by its predecessor.
            // Kept between events: scanning the voices for every event of a dense song costs.
            if (offDirty_) {
                minOff_ = kNever;
                for (const Voice& v : voices_) {
                    if (v.active && !v.held) minOff_ = std::min(minOff_, v.offTick);
                }
                offDirty_ = false;
            }
            const uint64_t offTick = minOff_;
            uint64_t noteOffTick = kNever;
            if (dry_ && !noteOffs_.empty()) noteOffTick = noteOffs_.begin()->first;
            TrackCursor* track = nullptr;
            for (TrackCursor& t : tracks_) {
                if (!t.Done() && (track == nullptr || t.Tick() < track->Tick())) track = &t;
            }
            const uint64_t eventTick = track != nullptr ? track->Tick() : kNever;
            // The piano roll's own ends play no part in when the song ends.
            if (std::min(offTick, eventTick) == kNever) EndOfSong();
            const uint64_t tick = std::min({offTick, noteOffTick, eventTick});
            if (tick == kNever) {
                nextFrame_ = std::numeric_limits<double>::infinity();
                return;
            }
            const double frame = FrameOf(tick);
            if (Frame(frame) > now_) {
                nextFrame_ = std::round(frame);
                return;
            }
            MoveTo(tick);
            lastEventFrame_ = std::max(lastEventFrame_, Frame(frame));
            if (noteOffTick <= std::min(offTick, eventTick)) {
                const std::size_t k = noteOffs_.begin()->second;
                notes_[k].end = frame / options_.rate;
                pendingNotes_.erase(k);
                noteOffs_.erase(noteOffs_.begin());
            } else if (offTick <= eventTick) {
                for (Voice& v : voices_) {
                    if (v.active && !v.held && v.offTick == tick) KeyUp(v);
                }
                offDirty_ = true;
            } else {
                if (++events_ > options_.maxEvents) {
                    throw SongTooLong(std::string(msg::kSongTooManyEvents) + " (mehr als " +
                                      Dec(static_cast<int64_t>(options_.maxEvents)) + ")");
                }
                Event(*track);
                if (!track->cut) plainEnd_ = std::max(plainEnd_, Frame(frame));
            }
        }
    }

    // Every track is through: keys held by a pedal are let go.
    void EndOfSong() {
        if (ended_) return;
        ended_ = true;
        for (Voice& v : voices_) {
            if (v.active && v.held) v.env.Release();
        }
    }

    void KeyUp(Voice& v) {
        v.offTick = kNever;
        if (channels_[v.channel].sustain) {
            v.held = true;
        } else {
            v.env.Release();
        }
    }

    void Event(TrackCursor& t) {
        const std::size_t at = t.next++;
        const SeqEvent& e = t.track->Events[at];
        using Kind = SeqEvent::Kind;
        switch (e.kind) {
            case Kind::Tempo:
                SetTempo(e.Value);
                return;
            case Kind::LoopStart:
                // Entered again: the loops begun inside it begin anew.
                while (!t.open.empty() && t.open.back().at >= at) t.open.pop_back();
                t.open.push_back({at, e.Tick});
                Mark(true);
                return;
            case Kind::LoopEnd:
                LoopEnd(t, at, e);
                return;
            case Kind::Note:
                NoteOn(e);
                return;
            case Kind::Channel:
                ChannelMessage(e);
                return;
        }
    }

    void LoopEnd(TrackCursor& t, std::size_t at, const SeqEvent& e) {
        if (t.open.empty()) return;
        const TrackCursor::Open loop = t.open.back();
        // A loop that takes no time would play for ever in no time.
        if (e.Tick <= loop.tick) {
            t.open.pop_back();
            return;
        }
        auto [it, fresh] = t.loops.try_emplace(at, TrackCursor::Count{e.Data2, 1});
        if (!fresh) ++it->second.played;
        // Data2 counts the jumps back still to come; 0xFF is for ever.
        const bool endless = e.Data2 == 0xFF;
        const auto loops = static_cast<uint32_t>(std::max(options_.loops, 1));
        bool jump = true;
        if (endless || e.Data2 + 1u > loops) {
            // Cut short: after the options' plays the song fades out while the loop goes on.
            if (!t.cut && it->second.played >= loops) {
                t.cut = true;
                cutFrame_ = std::max(cutFrame_, Frame(FrameOf(e.Tick + t.offset)));
            }
        } else if (it->second.jumpsLeft > 0) {
            --it->second.jumpsLeft;
        } else {
            // Done: the next time the song comes here, the loop counts afresh.
            t.loops.erase(it);
            t.open.pop_back();
            jump = false;
        }
        if (jump) {
            t.offset += e.Tick - loop.tick;
            t.next = loop.at + 1;
            Mark(false);
        }
    }

    void ChannelMessage(const SeqEvent& e) {
        Channel& ch = channels_[e.Status & 0x0F];
        switch (e.Status & 0xF0) {
            case 0xB0:
                switch (e.Data1) {
                    case 7:
                        ch.volume = e.Data2;
                        break;
                    case 10:
                        ch.pan = e.Data2;
                        break;
                    case 11:
                        ch.expression = e.Data2;
                        break;
                    case 64:
                        ch.sustain = e.Data2 >= 64;
                        if (!ch.sustain) {
                            for (Voice& v : voices_) {
                                if (v.active && v.held && v.channel == (e.Status & 0x0F)) {
                                    v.held = false;
                                    v.env.Release();
                                }
                            }
                        }
                        break;
                    default:
                        break;
                }
                break;
            case 0xC0:
                Program(ch, e.Data1);
                break;
            case 0xE0:
                ch.bend = e.Data2 << 7 | e.Data1;
                break;
            default:
                break;
        }
    }

    // Where the song's loops begin and jump back, for a piano roll.
    void Mark(bool start) {
        if (dry_ && options_.listNotes && loopMarks_.size() < kMaxLoopMarks) {
            loopMarks_.push_back({curFrame_ / options_.rate, start});
        }
    }

    void NoteOn(const SeqEvent& e) {
        const uint8_t c = e.Status & 0x0F;
        if (e.Data2 == 0) return;  // a note of no velocity sounds nothing
        if (dry_ && options_.listNotes && notes_.size() < kMaxListedNotes) {
            const double frame = curFrame_;
            notes_.push_back({frame / options_.rate, frame / options_.rate, c, e.Data1, e.Data2});
            noteOffs_.emplace(curTick_ + e.Value, notes_.size() - 1);
            pendingNotes_.insert(notes_.size() - 1);
        }
        const Channel& ch = channels_[c];
        if (ch.inst == nullptr) {
            if (dry_) noInstrument_.insert(ch.program);
            return;
        }
        const BankModel& model = *bank_.model;
        const SoundNode* sound = nullptr;
        std::size_t slot = 0;
        for (std::size_t k = 0; k < ch.inst->sounds.size() && sound == nullptr; ++k) {
            const SoundNode* s = model.SoundAt(ch.inst->sounds[k]);
            const KeymapNode* km = s != nullptr ? model.KeymapAt(s->keymap) : nullptr;
            if (km == nullptr) continue;
            const Keymap& m = km->rec;
            if (e.Data1 >= m.KeyMin && e.Data1 <= m.KeyMax && e.Data2 >= m.VelocityMin &&
                e.Data2 <= m.VelocityMax) {
                sound = s;
                slot = k + 1;
            }
        }
        if (sound == nullptr) {
            if (dry_) noKey_[ch.program].insert(e.Data1);
            return;
        }
        const SynthWave* wave =
            sound->wave != kNone ? &bank_.waves[static_cast<std::size_t>(sound->wave)] : nullptr;
        if (wave == nullptr || wave->samples.empty()) {
            if (dry_) {
                std::string why = wave == nullptr ? "no wave table" : wave->reason;
                if (why.empty()) why = "no samples";
                noWave_.emplace(std::pair{ch.program, slot}, why);
            }
            return;
        }
        Voice& v = FreeVoice();
        v = Voice{};
        offDirty_ = true;
        v.active = true;
        v.channel = c;
        v.key = e.Data1;
        v.velocity = e.Data2;
        v.offTick = curTick_ + e.Value;
        v.order = order_++;
        v.wave = wave;
        v.size = static_cast<uint32_t>(std::min<std::size_t>(wave->samples.size(), UINT32_MAX));
        if (const auto& loop = wave->loop; loop && loop->start < loop->end && loop->end <= v.size) {
            v.looping = true;
            v.loopStart = loop->start;
            v.loopEnd = loop->end;
            v.loopsLeft = loop->count;
        }
        if (const EnvelopeNode* env = model.EnvelopeAt(sound->envelope);
            env != nullptr && sound->rec.Envelope != 0) {
            v.env = EnvelopeState(env->rec);
        }
        const Keymap& m = model.KeymapAt(sound->keymap)->rec;
        v.baseCents = (e.Data1 - m.KeyBase) * 100.0 + m.Detune;
        v.sampleVolume = sound->rec.SampleVolume;
        v.samplePan = sound->rec.SamplePan;
        const Instrument& ir = ch.inst->rec;
        v.mods[0] = {ir.TremType, ir.TremRate, ir.TremDepth, ir.TremDelay};
        v.mods[1] = {ir.VibType, ir.VibRate, ir.VibDepth, ir.VibDelay};
        v.rateRatio = bankRate_ / options_.rate;
    }

    Voice& FreeVoice() {
        Voice* oldest = &voices_[0];
        for (Voice& v : voices_) {
            if (!v.active) return v;
            if (v.order < oldest->order) oldest = &v;
        }
        if (dry_) stolen_ = true;
        return *oldest;
    }

    // The gains of a voice with its envelope where it stands.
    void Gains(const Voice& v, const Channel& ch, float g[2]) const {
        double trem = 127;
        if (options_.modulation) {
            for (const Modulator& m : v.mods) {
                if (m.Tremolo()) trem -= m.depth * (1.0 - m.Shape(v.age)) / 2;
            }
        }
        const double levels[] = {static_cast<double>(v.velocity),
                                 v.env.Level(),
                                 v.sampleVolume,
                                 ch.volume,
                                 ch.expression,
                                 trem};
        const double a = LevelsToAmplitude(levels);
        const auto pan = PanGains(static_cast<int32_t>(ch.pan) - 64 + v.samplePan);
        // Samples are 16-bit; the mix is kept at 1.0 for full scale.
        g[0] = static_cast<float>(a * pan[0] / 32768.0);
        g[1] = static_cast<float>(a * pan[1] / 32768.0);
    }

    void Voices(uint32_t n, float* mix) {
        const double us = n * 1e6 / options_.rate;
        for (Voice& v : voices_) {
            if (!v.active) continue;
            const Channel& ch = channels_[v.channel];
            double cents = v.baseCents + (ch.bend - 8192) / 8192.0 * ch.bendRange;
            if (options_.modulation) {
                for (const Modulator& m : v.mods) {
                    if (m.Vibrato()) cents += m.VibratoCents() * m.Shape(v.age);
                }
            }
            const double ratio = std::min(std::exp2(cents / 1200.0), kMaxPitchRatio);
            const double stepF = ratio * v.rateRatio * 4294967296.0;
            const uint64_t step =
                std::clamp<uint64_t>(static_cast<uint64_t>(std::min(stepF, 1.8e19)), 1, kMaxStep);
            bool sounding;
            if (mix != nullptr) {
                float g0[2], g1[2];
                Gains(v, ch, g0);
                v.env.Advance(us);
                v.age += us;
                Gains(v, ch, g1);
                sounding = v.Mix(mix, n, g0, g1, step);
            } else {
                v.env.Advance(us);
                v.age += us;
                sounding = v.Skip(n, step);
            }
            if (!sounding || v.env.stage() == EnvelopeState::Stage::Done) {
                v.active = false;
                offDirty_ = true;
            }
        }
    }

    std::vector<std::string> Causes() const {
        std::vector<std::string> out;
        for (uint8_t p : noInstrument_) {
            out.push_back("program " + Dec(p) + ": no instrument for it (Inst_" + Dec(p + 1) + ")");
        }
        for (const auto& [p, keys] : noKey_) {
            std::string line = "Inst_" + Dec(p + 1) + ": no sound for key";
            line += keys.size() == 1 ? " " : "s ";
            bool first = true;
            for (uint8_t k : keys) {
                if (!first) line += ", ";
                line += Dec(k);
                first = false;
            }
            out.push_back(line + " at the velocities played");
        }
        for (const auto& [ps, why] : noWave_) {
            out.push_back("Sound_" + Dec(ps.first + 1) + "_" +
                          Dec(static_cast<int64_t>(ps.second)) + ": " + why);
        }
        if (stolen_) {
            out.push_back("more than " + Dec(kMaxVoices) +
                          " notes at once: the earliest were cut short");
        }
        return out;
    }

    const SynthBank& bank_;
    const CompressedSeq& song_;
    const RenderOptions& options_;
    bool dry_;
    std::vector<TrackCursor> tracks_;
    std::array<Channel, 16> channels_{};
    std::array<Voice, kMaxVoices> voices_{};
    double bankRate_ = 44100;
    double framesPerTick_ = 0;
    uint64_t curTick_ = 0;
    double curFrame_ = 0;
    uint64_t now_ = 0;
    double nextFrame_ = 0;
    uint64_t lastEventFrame_ = 0;
    uint64_t cutFrame_ = 0;
    uint64_t plainEnd_ = 0;  // the last event of a track not cut
    uint64_t events_ = 0;
    uint64_t order_ = 0;
    double limitFrames_ = 0;
    bool ended_ = false;
    uint64_t minOff_ = kNever;  // the earliest key the song lets go, of the voices
    bool offDirty_ = true;
    // The pass without sound only.
    std::vector<SongNote> notes_;
    std::vector<SongLoopMark> loopMarks_;
    std::multimap<uint64_t, std::size_t> noteOffs_;
    std::set<std::size_t> pendingNotes_;
    std::set<uint8_t> noInstrument_;
    std::map<uint8_t, std::set<uint8_t>> noKey_;
    std::map<std::pair<uint8_t, std::size_t>, std::string> noWave_;
    bool stolen_ = false;
};

SongRenderer::SongRenderer(const SynthBank& bank, CompressedSeq song, const RenderOptions& options)
    : options_(options), song_(std::move(song)) {
    if (options_.rate == 0) options_.rate = 44100;
    if (song_.Division == 0) throw SeqError("the song's division is 0");
    {
        Engine dry(bank, song_, options_, true);
        dry.Learn(frames_, fadeFrom_, notes_, loopMarks_, skipped_);
    }
    if (static_cast<double>(frames_) > options_.maxSeconds * options_.rate) {
        throw SongTooLong(std::string(msg::kSongTooLong) + " (" +
                          Dec(static_cast<int64_t>(static_cast<double>(frames_) / options_.rate)) +
                          " Sekunden, höchstens " + Dec(static_cast<int64_t>(options_.maxSeconds)) +
                          ")");
    }
    engine_ = std::make_unique<Engine>(bank, song_, options_, false);
    mix_.resize(2 * kBlock);
    block_.resize(2 * kBlock);
}

SongRenderer::~SongRenderer() = default;

double SongRenderer::Seconds() const {
    return static_cast<double>(frames_) / options_.rate;
}

std::size_t SongRenderer::Render(std::span<int16_t> out) {
    const uint64_t want = std::min<uint64_t>(out.size() / 2, frames_ - position_);
    std::size_t done = 0;
    while (done < want) {
        // Whole blocks from the song's start, whatever the caller asks for at a time, so that
        // the samples do not depend on how the song is fetched.
        if (position_ == blockEnd_) NextBlock();
        const auto n =
            static_cast<std::size_t>(std::min<uint64_t>(blockEnd_ - position_, want - done));
        const std::size_t from = static_cast<std::size_t>(position_ - blockStart_);
        std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(2 * from), 2 * n,
                    out.begin() + static_cast<std::ptrdiff_t>(2 * done));
        position_ += n;
        done += n;
    }
    return done;
}

void SongRenderer::NextBlock() {
    const double fadeFrames = std::max(1.0, options_.fade * options_.rate);
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(kBlock, frames_ - blockEnd_));
    blockStart_ = blockEnd_;
    std::fill(mix_.begin(), mix_.end(), 0.0f);
    engine_->Run(n, mix_.data());
    for (uint32_t i = 0; i < n; ++i) {
        double gain = 1.0;
        const uint64_t frame = blockStart_ + i;
        if (frame >= fadeFrom_) {
            // The fade is the song's volume going down to 0, under the same square law.
            const double level =
                std::max(0.0, 1.0 - static_cast<double>(frame - fadeFrom_) / fadeFrames);
            gain = level * level;
        }
        for (uint32_t c = 0; c < 2; ++c) {
            const double v = std::clamp(mix_[2 * i + c] * gain * 32767.0, -32768.0, 32767.0);
            const auto q = static_cast<int16_t>(std::lrint(v));
            block_[2 * i + c] = q;
            peak_ = std::max(peak_, std::abs(static_cast<int32_t>(q)));
        }
    }
    blockEnd_ = blockStart_ + n;
}

}  // namespace bh
