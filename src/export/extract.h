// The Create command: every sound of a control file's first bank written out of the table
// file as a WAV, AIFC or raw file, optionally sorted into a directory per instrument.
#pragma once

#include <cstdint>
#include <string>

#include "bank/session.h"
#include "common/text.h"

namespace bh {

enum class SampleFormat { Wav, Aifc, Raw };

struct ExtractOptions {
    SampleFormat format = SampleFormat::Wav;
    bool makeDirs = false;
    bool percussion = false;  // also export the bank's Percussion instrument (CLI only)
    bool decode = false;      // decode into playable PCM WAV (CLI only)
};

struct ExtractSinks {
    // Each file written, as "Sound_I_J.ext" or, with makeDirs, "<bank dir>/Inst_I/Sound_I_J.ext".
    LineSink written;
    // Each sound passed over, as "Sound_I_J: reason".
    LineSink skipped;
};

// Runs the command; returns the number of sounds passed over (only decoding passes any over).
int32_t ExtractSamples(Session& session, const std::string& ctlPath, const std::string& tblPath,
                       const ExtractOptions& options, const ExtractSinks& sinks = {});

}  // namespace bh
