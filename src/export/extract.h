// The Create command: every sound of a control file's first bank written out of the table
// file as a WAV, AIFC or raw file, optionally sorted into a directory per instrument.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bank/session.h"
#include "bank/wave.h"
#include "common/file.h"
#include "common/text.h"

namespace bh {

enum class SampleFormat { Wav, Aifc, Raw };

struct ExtractOptions {
    SampleFormat format = SampleFormat::Wav;
    bool makeDirs = false;
    bool percussion = false;  // also export the bank's Percussion instrument
    bool decode = false;      // decode into playable PCM WAV
    // The existing folder the files (or, with makeDirs, the bank directory) go into, instead of
    // the current one; the bank directory is then named from the table file's name alone.
    std::string outDir{};
};

// A sound of the run, written or passed over, as numbers for faces that do not print lines.
struct ExtractedSound {
    std::string slot;                // "3" or "P", as in the file name
    int32_t instrument = 0;          // the InstArray slot, 0 for the percussion instrument
    int32_t sound = 0;               // the SoundArray slot
    std::string path;                // as the written sink names it (also for a sound passed over)
    std::string reason;              // why it was passed over; empty when it was written
    int64_t fileSize = 0;            // bytes of the file written
    uint32_t rate = 0;               // the rate its head claims; 0 for raw files
    WaveTable wave;                  // where the sound's bytes lie in the table file
    std::optional<LoopRecord> loop;  // the wave table's loop record, when it has one
    bool loopInFile = false;         // the file carries that loop (decoded WAV files only)
};

struct ExtractSinks {
    // Each file written, as "Sound_I_J.ext" or, with makeDirs, "<bank dir>/Inst_I/Sound_I_J.ext".
    LineSink written;
    // Each sound passed over, as "Sound_I_J: reason".
    LineSink skipped;
    // Each sound, written or passed over, after the line above.
    std::function<void(const ExtractedSound&)> sound{};
};

// Runs the command; returns the number of sounds passed over (only decoding passes any over).
int32_t ExtractSamples(Session& session, const std::string& ctlPath, const std::string& tblPath,
                       const ExtractOptions& options, const ExtractSinks& sinks = {});

// One sound as the run hands it to its writer: the stretch has passed every check of the
// undecoded export, and nothing of it has been read yet.
struct SoundJob {
    // CtlImage and the current records: the Bank walked, the Sound and its WaveTable.
    Session& session;
    // "Sound_I_J" or "Sound_P_J", in the folder the run writes into (the current directory, the
    // one of ExtractOptions::outDir or, with makeDirs, the instrument's below the bank
    // directory): the output file's name without its extension.
    OutputPath name;
    // The sound's Len bytes from Base of the table file, with one seek and one read. Called at
    // most once, after every reason to pass the sound over that needs no sample bytes.
    std::function<std::vector<uint8_t>()> readStretch;
    // The files the run reads, which no output may replace (OutputFile).
    std::span<const FileId> inputs = {};
    // Receives the size of the file written, when given.
    int64_t* fileSize = nullptr;
};

// The writer behind ExtractOptions::decode, which lives with the decoder: writes
// job.name with ".wav" and returns nothing, or returns why the sound is passed over (then no
// file is touched and the run goes on). File errors end the run as everywhere else.
std::optional<std::string> WriteDecodedSound(const SoundJob& job);

}  // namespace bh
