// A whole control file as one SoundFont 2.01: each bank's instruments as presets of the bank's
// MIDI bank, its percussion instrument as a preset of the drum bank, each sound one instrument
// zone over its decoded sample.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "export/instruments.h"

namespace bh {

// SoundFont generator numbers the export writes.
namespace sf2 {
constexpr uint16_t kVibLfoToPitch = 6;
constexpr uint16_t kModLfoToVolume = 13;
constexpr uint16_t kPan = 17;
constexpr uint16_t kDelayModLfo = 21;
constexpr uint16_t kFreqModLfo = 22;
constexpr uint16_t kDelayVibLfo = 23;
constexpr uint16_t kFreqVibLfo = 24;
constexpr uint16_t kAttackVolEnv = 34;
constexpr uint16_t kDecayVolEnv = 36;
constexpr uint16_t kSustainVolEnv = 37;
constexpr uint16_t kReleaseVolEnv = 38;
constexpr uint16_t kInstrument = 41;
constexpr uint16_t kKeyRange = 43;
constexpr uint16_t kVelRange = 44;
constexpr uint16_t kInitialAttenuation = 48;
constexpr uint16_t kCoarseTune = 51;
constexpr uint16_t kFineTune = 52;
constexpr uint16_t kSampleId = 53;
constexpr uint16_t kSampleModes = 54;
constexpr uint16_t kScaleTuning = 56;
constexpr uint16_t kOverridingRootKey = 58;

constexpr uint16_t kLoopContinuously = 1;
constexpr uint32_t kSampleTail = 46;  // zero samples after each sample
constexpr std::size_t kNameSize = 20;
// The lists are indexed in 16 bits, their terminal records included.
constexpr std::size_t kMaxListIndex = 65535;
}  // namespace sf2

// Leaves out the zones past what the 16-bit list indices reach, each with its line on skipped;
// returns how many. SoundFontBytes needs instruments that fit.
int32_t FitSoundFontLists(SamplerInstruments& instruments, const InstrumentSinks& sinks);

using ByteSink = std::function<void(std::span<const uint8_t>)>;

// The file in pieces, the samples straight from where they are held; name goes into its INAM.
void WriteSoundFont(const SamplerInstruments& instruments, const std::string& name,
                    const ByteSink& sink);
// The same bytes in one block.
std::vector<uint8_t> SoundFontBytes(const SamplerInstruments& instruments, const std::string& name);

// Writes outPath, whole or not at all and never over the control or table file, and returns
// the number of lines on the skipped sink; the preset lines follow once the file is in place.
// The path form reads the control file first.
int32_t ExportSoundFont(const ModelFile& ctl, const std::string& tblPath,
                        const std::string& outPath, const InstrumentOptions& options,
                        const InstrumentSinks& sinks);
int32_t ExportSoundFont(const std::string& ctlPath, const std::string& tblPath,
                        const std::string& outPath, const InstrumentOptions& options,
                        const InstrumentSinks& sinks);

}  // namespace bh
