// Standard MIDI Files out of sequence banks: the midi command, the conversion of a compressed
// sequence, and the one place that writes the files.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/text.h"
#include "seq/compressed.h"
#include "seq/seq_bank.h"

namespace bh {

// A type 1 file with the sequence's division: a tempo track with every tempo change, then one
// track per used track, each note as a note-on and a note-off at its exact start and end, the
// other channel messages as they are, and loop points as the markers "loopStart" and
// "loopEnd" where they stand (a loop's count and distance have no place in a MIDI file; the
// loop is not unrolled). A note-off has velocity 64, MIDI's default. Throws SeqError when the
// division or a gap between two events does not fit a MIDI file.
std::vector<uint8_t> CompressedSeqToMidi(const CompressedSeq& seq);

// Writes a finished file through an OutputFile: it appears whole under its name or not at all,
// and never over one of the inputs.
void WriteOutputFile(const OutputPath& path, std::span<const uint8_t> bytes,
                     std::span<const FileId> inputs = {});

// An entry of the bank that gave a file or was passed over, as the midi command hands it over.
struct MidiEntry {
    int32_t number = 0;               // K, from 1
    SeqKind kind = SeqKind::Unknown;  // Midi: written as it is; Compressed: converted
    std::string path;                 // the file, or for an entry passed over its name had it been
    uint64_t fileSize = 0;            // of the file written; 0 for an entry passed over
    std::string reason;               // why it was passed over; empty when it was written
};

struct MidiSinks {
    LineSink written;  // each file's path
    LineSink skipped;  // "Seq_K: reason" for each damaged entry
    // Each entry written or passed over, after its line.
    std::function<void(const MidiEntry&)> entry{};
};

// The most the files of one sequence bank may hold together: a multiple of the bank's size and
// an allowance. Each entry's file is at most about four times its expanded tracks, and those at
// most kMaxSeqExpansion times its length, so only entries that name the same bytes again and
// again can come near it; the 1 MiB covers every file's fixed part.
constexpr uint64_t kMaxMidiPerBankByte = 4 * kMaxSeqExpansion;
constexpr uint64_t kMidiAllowance = uint64_t{1} << 20;
constexpr uint64_t MaxMidiOutput(uint64_t bankSize) {
    return kMaxMidiPerBankByte * bankSize + kMidiAllowance;
}

// The most that the distinct compressed entries of a bank, each decoded once, may add up to,
// as a multiple of the bank's size. Entries that do not share bytes add up to the bank's size
// at most; more takes entries that lie over one another, each decoded again, so that a small
// bank could keep the command busy for minutes without writing a byte.
constexpr uint64_t kMaxSeqOverlap = 4;

// The midi command: every entry K of the sequence bank at sbkPath as "Seq_K.mid" (K from 1)
// in outDir, or under the current directory when outDir is empty. A MIDI file entry is written
// as it is; empty entries give no file. Returns the number of damaged entries passed over.
// A bank that is no sequence bank and file errors end it with Error; an output that would
// replace the bank itself is refused as every command refuses it. A bank whose files together
// would hold more than MaxMidiOutput of its size is refused with OutputTooLarge before
// any file is written; so is one whose distinct compressed entries (by offset and length)
// together are longer than kMaxSeqOverlap times its size, with EntriesOverlap, before any
// of them is decoded past that.
int32_t WriteSequenceMidis(const std::string& sbkPath, const std::string& outDir,
                           const MidiSinks& sinks);

}  // namespace bh
