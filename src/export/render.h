// The render command: the songs of a sequence bank played through a sound bank by the banks'
// own player (synth/), each written as a 16-bit stereo WAV file as it is rendered.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/model.h"
#include "common/file.h"
#include "common/text.h"
#include "seq/seq_bank.h"
#include "synth/synth.h"

namespace bh {

class TableFile;

// Every wave table of the model decoded for the player, as extract --decode decodes it; the
// ones that cannot be give their reason instead. From a table file, or from its bytes.
std::vector<SynthWave> DecodeSynthWaves(const BankModel& model, TableFile& table);
std::vector<SynthWave> DecodeSynthWaves(const BankModel& model, std::span<const uint8_t> table);

struct RenderSettings {
    RenderOptions synth;
    std::vector<int32_t> songs;  // 1-based; empty for every song
    std::string outDir;          // empty: the current folder
    std::string prefix;          // before "Seq_K.wav"
    int32_t threads = 0;         // 0: one per core
};

// A song as the run hands it over, once its file is written or it was passed over.
struct RenderedSong {
    int32_t number = 0;  // K, from 1
    std::string path;    // the file, or the name it would have had
    bool written = false;
    std::string reason;  // why it was not written
    uint64_t frames = 0;
    uint32_t rate = 0;
    double seconds = 0;
    bool fades = false;                // looped, then faded out
    int32_t peak = 0;                  // largest sample magnitude, 0..32767
    std::vector<std::string> skipped;  // what could not be played, one line per cause
};

struct RenderSinks {
    LineSink written{};  // each file's path, in song order
    LineSink
        skipped{};  // "Seq_K: cause" for each cause, and "Seq_K: reason" for a song not written
    std::function<void(const RenderedSong&)> song{};
    // Frames rendered of all songs so far, and of all; from any thread, never two at once.
    std::function<void(uint64_t done, uint64_t total)> progress{};
};

// The RIFF sizes are 32-bit: no longer song fits a WAV file.
constexpr uint64_t kMaxRenderFrames = (uint64_t{0xFFFFFFFF} - 44) / 4;

// Renders the songs of seqs through bank, side by side on the cores, each streamed into
// outDir/prefix + "Seq_K.wav" through an OutputFile that may replace none of inputs. Every
// song is played through once without sound first: one that would last longer than
// settings.synth.maxSeconds ends the run with SongTooLong before any file is written, and so
// does an output that is an input. A song that cannot be played at all (damaged, not a
// compressed sequence) is passed over with its line. Returns the number passed over.
int32_t RenderSongs(const SeqBank& seqs, const SynthBank& bank, const RenderSettings& settings,
                    std::span<const FileId> inputs, const RenderSinks& sinks);

// The command's first form: the files of a sequence bank, a control file (its first bank
// plays) and a table file.
int32_t RenderSequenceBank(const std::string& sbkPath, const std::string& ctlPath,
                           const std::string& tblPath, const RenderSettings& settings,
                           const RenderSinks& sinks);

// The programs (0-based) that the bank's songs choose by program change, every song that can
// be decoded; program 0 counts for a channel that plays a note before any program change.
std::vector<uint8_t> ProgramsUsed(const SeqBank& seqs);

// Song k's entry (from 0) decoded, or why it cannot be played (reason), or none with empty
// set for an entry that holds nothing.
std::optional<CompressedSeq> DecodeSong(const SeqBank& seqs, int32_t k, std::string& reason,
                                        bool& empty);

// The standard 44-byte head of a 16-bit stereo PCM WAV of frames frames.
std::vector<uint8_t> StereoWavHead(uint64_t frames, uint32_t rate);

}  // namespace bh
