// A whole control file as SFZ instruments: DIR/<Inst_I>.sfz per instrument (and Perc.sfz),
// banks past the first in DIR/Bank_B/, over the decoded samples as 16-bit PCM WAV files in
// DIR/samples/, named by relative paths.
#pragma once

#include <cstdint>
#include <string>

#include "export/instruments.h"

namespace bh {

// The instrument file's text; samplesDir is the relative path to the samples' folder.
std::string SfzText(const SamplerPreset& preset, const SamplerInstruments& instruments,
                    const std::string& samplesDir);

// Makes dir and its folders as needed, writes every file whole or not at all (never over the
// control or table file) and returns the number of lines on the skipped sink.
// The path form reads the control file first.
int32_t ExportSfz(const ModelFile& ctl, const std::string& tblPath, const std::string& dir,
                  const InstrumentOptions& options, const InstrumentSinks& sinks);
int32_t ExportSfz(const std::string& ctlPath, const std::string& tblPath, const std::string& dir,
                  const InstrumentOptions& options, const InstrumentSinks& sinks);

}  // namespace bh
