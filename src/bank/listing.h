// The View command: the record tree of a control file's first bank as text, one block of
// lines per record.
#pragma once

#include <cstdint>
#include <string>

#include "bank/records.h"
#include "bank/session.h"
#include "common/text.h"

namespace bh {

void ListBankFile(const BankFile& rec, const LineSink& addLine);
void ListBank(const Bank& rec, const LineSink& addLine);
void ListInstrument(const Instrument& rec, uint16_t I, const LineSink& addLine);
void ListSound(const Sound& rec, uint16_t I, uint16_t J, const LineSink& addLine);
void ListEnvelope(const Envelope& rec, uint16_t I, uint16_t J, const LineSink& addLine);
void ListKeymap(const Keymap& rec, uint16_t I, uint16_t J, const LineSink& addLine);
void ListWaveTable(const WaveTable& rec, uint16_t I, uint16_t J, const LineSink& addLine);

// Loads the control file into session.CtlImage and lists its first bank.
void ListControlFile(Session& session, const std::string& path, const LineSink& addLine);

}  // namespace bh
