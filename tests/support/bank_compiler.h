// A bank compiler for fixtures: writes control and table files laid out as the usual bank
// compiler writes them, and places them into ROM-like images as the usual ROM layouts do.
//
// A plan names its records in lists, and parents refer to them by index, so any record can be
// shared: several sounds may use one envelope, keymap or wave, several instruments one sound,
// several banks one instrument. The compiler writes each record once, at its first use:
//
//     header "B1", BankCount, BankArray, padded to 8
//     for each bank, for each of its instruments (slots in order, then the percussion one),
//     for each of the instrument's sounds, whatever was not written yet, each record padded to 8:
//         Envelope, Keymap, Book, Loop, WaveTable, then the Sound
//       then the Instrument
//     then the Bank record, followed by one zero word
//     the file padded with zeros to a multiple of 8
//
// The table holds each wave's sample bytes once, in the order the waves are first written,
// each one starting at a multiple of 8 (kTableAlign), the file padded to 8. ADPCM waves are
// encoded from their samples with the test encoder; the loop record of an ADPCM wave carries
// the 16 decoded samples of the frame that holds the loop start, as the decoder reads them.
//
// Typical use:
//
//     CompiledBank bank = CompileBank(SimplePlan({.instruments = 3, .percussion = true}));
//     RomLayout rom;
//     PlacedBank at = rom.AddBank(bank, TablePlace::Before);
//     ByteVec image = rom.Build(1 << 20, /*mode=*/2);
//     // the control file lies at at.ctl, the table at at.tbl, both 16-aligned
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "bank/wave.h"
#include "support/builders.h"
#include "support/vadpcm_encoder.h"

namespace bh::test {

constexpr int32_t kNoRecord = -1;
constexpr int32_t kTableAlign = 8;
constexpr int64_t kSegmentAlign = 16;

struct EnvelopePlan {
    int32_t attackTime = 1000, decayTime = 20000, releaseTime = 5000;
    uint8_t attackVolume = 127, decayVolume = 100;
};

struct KeymapPlan {
    uint8_t velocityMin = 0, velocityMax = 127, keyMin = 0, keyMax = 127, keyBase = 60;
    int8_t detune = 0;
};

struct WavePlan {
    bool adpcm = true;  // false: raw big-endian 16-bit samples (Typ 1)
    std::vector<int16_t> samples;
    int32_t book = 0;  // index into CompilerPlan::books; ADPCM only
    std::optional<LoopRecord> loop{};
    uint8_t flags = 0;
};

struct SoundPlan {
    int32_t envelope = 0;  // indexes into the plan's lists; kNoRecord writes offset 0
    int32_t keymap = 0;
    int32_t wave = 0;
    uint8_t pan = 64, volume = 127, flags = 0;
};

struct InstrumentPlan {
    std::vector<int32_t> sounds;  // indexes into CompilerPlan::sounds; kNoRecord writes 0
    uint8_t volume = 127, pan = 64, flags = 0;
    uint16_t bendRange = 200;
};

struct BankPlan {
    int32_t sampleRate = 22050;
    std::vector<int32_t> instruments;  // indexes into CompilerPlan::instruments; kNoRecord: 0
    int32_t percussion = kNoRecord;    // an index, or kNoRecord for none
    uint8_t flags = 0, pad = 0;
};

struct CompilerPlan {
    std::vector<BankPlan> banks;
    std::vector<InstrumentPlan> instruments;
    std::vector<SoundPlan> sounds;
    std::vector<EnvelopePlan> envelopes;
    std::vector<KeymapPlan> keymaps;
    std::vector<WavePlan> waves;
    std::vector<BookSpec> books;
};

// Where the compiler put each record of the plan (control-file offsets; -1 for a record the
// plan never uses), and each wave's stretch of the table.
struct CompiledBank {
    ByteVec ctl;  // the control file, padded to 8
    ByteVec tbl;  // the table file, padded to 8
    std::vector<int32_t> bankAt, instrumentAt, soundAt, envelopeAt, keymapAt, waveAt, bookAt,
        loopAt;
    std::vector<int32_t> waveBase, waveLen;
    std::vector<std::vector<int16_t>> decoded;  // each wave's samples as the decoder gives them
};

CompiledBank CompileBank(const CompilerPlan& plan);

// A codebook of order 2 with the given number of predictors (1 to 4), each built from a
// two-pole filter the way an encoder derives its book.
BookSpec RealisticBook(int32_t predictors = 2);

// A decaying tone with a little noise: samples that give ADPCM frames of every scale.
std::vector<int16_t> Tone(int32_t samples, int32_t period, int32_t amplitude, uint32_t seed);

// A one-bank plan with the given number of instruments, each of sounds sounds; waves of about
// waveSamples samples (distinct per wave), shared by every instrument after the first four
// (and envelopes and keymaps shared throughout), so that a large bank stays small.
struct SimpleBank {
    int32_t instruments = 1;
    int32_t sounds = 1;
    bool percussion = false;  // adds a percussion instrument of two drums, one looped
    bool loops = true;        // loops on the ADPCM waves
    bool raw = false;         // raw 16-bit waves instead of ADPCM
    int32_t waveSamples = 400;
    int32_t predictors = 2;
    uint32_t seed = 1;
};
CompilerPlan SimplePlan(const SimpleBank& bank);

// A ROM-like image built from segments, each placed at a multiple of 16 and padded with zeros
// to the next one, as ROM layouts place their files; the bytes between segments are filler.
enum class TablePlace { After, Before };

struct PlacedBank {
    int64_t ctl = 0;  // image offsets
    int64_t tbl = 0;
};

class RomLayout {
  public:
    // The first segment goes at start (rounded up to 16).
    explicit RomLayout(int64_t start = 0x1000);

    // At the next multiple of 16 after the last segment; returns the offset.
    int64_t Add(const ByteVec& file);
    // At a chosen offset (rounded up to 16); later Adds go on after it.
    int64_t AddAt(int64_t offset, const ByteVec& file);
    // The bank's two files one after the other, in the order given.
    PlacedBank AddBank(const CompiledBank& bank, TablePlace place);
    // Leaves a gap of the given size before the next segment.
    void Skip(int64_t bytes);

    int64_t End() const { return next_; }
    // size 0: just large enough. The image is stored in byte order mode (0 to 4).
    ByteVec Build(std::size_t size, int mode, uint32_t seed = 1) const;

  private:
    std::vector<Placement> segments_;
    int64_t next_;
};

}  // namespace bh::test
