// FluidSynth as the tests' real SoundFont client: a tiny standard MIDI file to drive it, its
// fast file renderer (no audio device, reverb and chorus off), and its output read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/builders.h"

namespace bh::test {

struct MidiNote {
    uint8_t channel = 0;  // 9 is the drum channel, the only one that plays bank 128
    uint16_t bank = 0;
    uint8_t program = 0;
    uint8_t key = 60;
    uint8_t velocity = 100;
    double on = 0, off = 1;  // seconds
};

// Format 0, one track at the default tempo: each channel's bank and program at time 0, then
// the notes; the track ends at end seconds.
ByteVec SmfFile(const std::vector<MidiNote>& notes, double end);

bool HaveFluidSynth();

struct Rendered {
    int exitCode = -1;
    std::string messages;      // stdout and stderr: FluidSynth exits 0 on a file it cannot read
    std::vector<double> mono;  // left plus right, -1..1 each; FluidSynth's one-block lag removed
};

// Renders the notes through the SoundFont at rate into a file in dir.
Rendered RenderNotes(const std::string& dir, const std::string& soundFont,
                     const std::vector<MidiNote>& notes, double end, uint32_t rate);

// Renders a MIDI file of any kind the same way; the file stays.
Rendered RenderMidi(const std::string& dir, const std::string& soundFont, const std::string& midi,
                    uint32_t rate);

// Pearson correlation of a and b over their common length.
double Correlation(const std::vector<double>& a, const std::vector<double>& b);
// Upward zero crossings per second.
double CrossingRate(const std::vector<double>& s, std::size_t from, std::size_t to, uint32_t rate);
double Peak(const std::vector<double>& s, std::size_t from, std::size_t to);

}  // namespace bh::test
