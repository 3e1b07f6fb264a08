// The banks' own player: voices over decoded sounds, shaped by the bank's envelopes and levels,
// driven by a song's events. It knows the bank model and the decoded songs, nothing of files:
// the caller decodes the wave tables and writes (or plays) what comes out, block by block.
//
//     SynthBank bank = MakeSynthBank(model, 0, waves);
//     SongRenderer song(bank, DecodeCompressedSeq(entry), options);
//     // song.Seconds(), song.Notes() are known before the first frame
//     while (std::size_t n = song.Render(buffer)) write(buffer.first(2 * n));
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "common/error.h"
#include "seq/compressed.h"

namespace bh {

// A wave table as the player gets it: its samples decoded, or why there are none.
struct SynthWave {
    std::vector<int16_t> samples;
    // From its first sample to one past its last; the count of jumps back, kEndlessLoop for
    // ever.
    std::optional<LoopRecord> loop{};
    std::string reason;  // why there are no samples; empty when there are
};

// One bank of a control file, ready to play: the model (which must outlive it), the bank's
// entry in model.banks, and the waves indexed as model.waves.
struct SynthBank {
    const BankModel* model = nullptr;
    std::size_t bank = 0;
    std::vector<SynthWave> waves;

    const BankNode& Node() const { return model->banks[bank]; }
    // The instrument a program change selects (InstArray slot program + 1), or nullptr.
    const InstrumentNode* Program(uint8_t program) const;
};

struct RenderOptions {
    uint32_t rate = 44100;   // of the output
    int32_t loops = 2;       // times a song's loop plays before the fade
    double fade = 8.0;       // seconds
    bool modulation = true;  // the instruments' vibrato and tremolo
    // A song that would last longer is refused (SongTooLong) before a frame is made.
    double maxSeconds = 3600.0;
    // So are songs that would play more events than this (loops included).
    // (Sixteen times the most a song can hold: its loops played over and over.)
    uint64_t maxEvents = uint64_t{1} << 24;
    // Whether Notes() is filled (a piano roll needs it; a file does not).
    bool listNotes = true;
};

// A note as the song plays it, for a piano roll: times in seconds from the song's start.
struct SongNote {
    double start = 0;
    double end = 0;  // when its key is let go (the sound's release follows)
    uint8_t channel = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;
};

// A loop's beginning, or a jump back to it, as the song plays.
struct SongLoopMark {
    double seconds = 0;
    bool start = false;  // false: the jump back
};

// Why a song cannot be rendered within the bounds of RenderOptions.
class SongTooLong : public Error {
  public:
    using Error::Error;
};

// The most voices that sound at once; a note beyond them takes the voice that began first.
constexpr int32_t kMaxVoices = 64;
// The player cannot play a sound faster than this (just under one octave up).
constexpr double kMaxPitchRatio = 1.99996;

class SongRenderer {
  public:
    // Plays the song through once without sound to learn its length, its notes and what it
    // cannot play; throws SongTooLong when it passes options.maxSeconds or maxEvents. The bank
    // must outlive the renderer; the song is its own.
    SongRenderer(const SynthBank& bank, CompressedSeq song, const RenderOptions& options);
    ~SongRenderer();
    SongRenderer(const SongRenderer&) = delete;
    SongRenderer& operator=(const SongRenderer&) = delete;

    uint64_t Frames() const { return frames_; }
    double Seconds() const;
    uint32_t Rate() const { return options_.rate; }
    const std::vector<SongNote>& Notes() const { return notes_; }
    const std::vector<SongLoopMark>& LoopMarks() const { return loopMarks_; }
    // What could not be played, one line per cause, in the order first met.
    const std::vector<std::string>& Skipped() const { return skipped_; }
    // Whether the song loops and fades out.
    bool Fades() const { return fadeFrom_ < frames_; }

    // The next frames, interleaved left and right, at most out.size() / 2 of them; returns how
    // many, 0 once the song is over.
    std::size_t Render(std::span<int16_t> out);
    // The frames rendered so far.
    uint64_t Position() const { return position_; }
    // The largest magnitude of any sample rendered so far, 0..32767.
    int32_t Peak() const { return peak_; }

  private:
    class Engine;
    RenderOptions options_;
    CompressedSeq song_;
    std::unique_ptr<Engine> engine_;
    uint64_t frames_ = 0;
    uint64_t fadeFrom_ = 0;
    uint64_t position_ = 0;
    int32_t peak_ = 0;
    std::vector<SongNote> notes_;
    std::vector<SongLoopMark> loopMarks_;
    std::vector<std::string> skipped_;
    void NextBlock();
    uint64_t blockStart_ = 0, blockEnd_ = 0;  // the frames in block_
    std::vector<float> mix_;
    std::vector<int16_t> block_;
};

// The levels of the player's laws, each usable alone (the exports follow them too).
// (v1 / 127 x v2 / 127 x ...)^2: the amplitude of the product of the levels given.
double LevelsToAmplitude(std::span<const double> levels);
// The left and right gains of a pan position 0..127 (0 left, 64 centre, 127 right), equal
// power.
std::array<double, 2> PanGains(int32_t pan);
// The playback rate of a sound as a multiple of its own, at the ceiling kMaxPitchRatio.
double PitchRatio(int32_t key, int32_t keyBase, int32_t detune, double cents);

// The envelope as the player runs it: levels 0..127 against time in microseconds.
class EnvelopeState {
  public:
    enum class Stage { Attack, Decay, Sustain, Release, Done };
    // No envelope: full level at once, silent at once when released.
    EnvelopeState() = default;
    explicit EnvelopeState(const Envelope& env) : env_(env), has_(true) {}

    double Level() const { return level_; }
    Stage stage() const { return stage_; }
    void Advance(double microseconds);
    // The note ends: from the level where it is to 0 over ReleaseTime.
    void Release();

  private:
    Envelope env_{};
    bool has_ = false;
    Stage stage_ = Stage::Attack;
    double time_ = 0;  // in the stage
    double level_ = 0;
    double from_ = 0;  // the level the release began at
};

// The bank's vibrato and tremolo oscillators, as the system's example player reads them.
struct Modulator {
    uint8_t type = 0, rate = 0, depth = 0, delay = 0;
    bool Vibrato() const { return type >= 128 && type <= 131; }
    bool Tremolo() const { return type >= 1 && type <= 4; }
    // Microseconds before it starts.
    double DelayMicroseconds() const { return delay * 16384.0; }
    // Microseconds of one cycle.
    double CycleMicroseconds() const;
    // -1..1 at that time since the note began (0 before the delay and for no oscillator).
    double Shape(double microseconds) const;
    // Vibrato: the cents of a full swing (1.03099303^depth); tremolo: the volume it takes away
    // at most, on the 0..127 scale.
    double VibratoCents() const;
};

}  // namespace bh
