// Decoded samples as a standard 16-bit mono PCM WAV file, with a "smpl" chunk for the sampler:
// its unity note, and the loop when the sound loops.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "bank/wave.h"
#include "common/byte_writer.h"
#include "common/file.h"

namespace bh {

struct PcmWavParams {
    std::span<const int16_t> samples;
    uint32_t rate = 44100;
    uint32_t unityNote = 60;  // MIDI note at which the samples play at rate
    bool smpl = false;        // a "smpl" chunk even without a loop (a loop always gives one)
    // start: its first sample; end: one past its last, start < end; count: the times the player
    // jumps back, kEndlessLoop for ever.
    std::optional<LoopRecord> loop;
};

constexpr uint32_t kPcmWavHeadSize = 44;
constexpr uint32_t kSmplChunkSize = 68;  // with its own 8-byte chunk head and one loop
constexpr uint32_t kSmplLoopSize = 24;
// The RIFF sizes are 32-bit: no larger file can be described.
constexpr uint64_t kMaxPcmWavFileSize = uint64_t{1} << 32;

// Of a decoded sound's file, which always has a "smpl" chunk.
uint64_t PcmWavFileSize(uint64_t sampleCount, bool hasLoop);

// The bank's SampleRate, or 44100 where the bank gives none.
uint32_t PcmRate(int32_t SampleRate);
// The Keymap's KeyBase, or middle C where it is no MIDI note.
uint32_t UnityNote(uint8_t KeyBase);

// A decoded sound's file: at the bank's SampleRate, with the Keymap's KeyBase as the root key in
// a "smpl" chunk (samplers read it, looped or not) and the loop the decoding gives, if any.
PcmWavParams DecodedSoundWav(std::span<const int16_t> samples, int32_t SampleRate, uint8_t KeyBase,
                             const std::optional<LoopRecord>& loop);

// The "fmt " chunk of 16-bit PCM, which every WAV file the program writes from samples has.
void WritePcmFormatChunk(ByteWriter& head, uint16_t channels, uint32_t rate);

// The caller keeps the file within kMaxPcmWavFileSize.
// The file appears whole under FileName or not at all (OutputFile); inputs as there. Returns
// the size of the file written.
int64_t WritePcmWav(const PcmWavParams& Params, const OutputPath& FileName,
                    std::span<const FileId> inputs = {});

}  // namespace bh
