#include "bank/listing.h"

#include <vector>

namespace bh {

namespace {

// Every record is one block: title, braces around its field lines, and an empty line after.
void Block(const LineSink& addLine, const std::string& title,
           const std::vector<std::string>& fields) {
    addLine(title);
    addLine("{");
    for (const std::string& field : fields) addLine(field);
    addLine("}");
    addLine("");
}

std::string Hex8(int32_t value) {
    return Hex(static_cast<uint32_t>(value), 8);
}

// The "_I_J" that names a sound and the records under it.
std::string Suffix(uint16_t I, uint16_t J) {
    return Dec(I) + "_" + Dec(J);
}

}  // namespace

void ListBankFile(const BankFile& rec, const LineSink& addLine) {
    // The header's lines alone end without ";".
    std::vector<std::string> f = {
        "Revision     = 0x" + Hex(static_cast<uint32_t>(rec.Revision), 4),
        "BankCount    = " + Dec(rec.BankCount),
    };
    // Only the first bank is ever listed, so every entry names it.
    for (int32_t n = 1; n <= EntriesUsed(rec.BankCount); ++n) {
        f.push_back("BankArray[" + Dec(n) + "] = Bank1");
    }
    Block(addLine, "BankFile BankFile", f);
}

void ListBank(const Bank& rec, const LineSink& addLine) {
    std::vector<std::string> f = {
        "InstCount     = " + Dec(rec.InstCount) + ";",
        "Flags         = " + Dec(rec.Flags) + ";",
        "Pad           = " + Dec(rec.Pad) + ";",
        // The stored number, unscaled: the unit is only a label.
        "SampleRate    = " + Dec(rec.SampleRate) + " khz;",
        "Percussion    = Pointer 0x" + Hex8(rec.Percussion) + ";",
    };
    for (int32_t n = 1; n <= EntriesUsed(rec.InstCount); ++n) {
        const bool empty = rec.InstArray[static_cast<std::size_t>(n)] == 0;
        f.push_back("InstArray[" + Dec(n) + "]  = " + (empty ? "NULL" : "Inst_" + Dec(n)) + ";");
    }
    Block(addLine, "Bank Bank1", f);
}

void ListInstrument(const Instrument& rec, uint16_t I, const LineSink& addLine) {
    // Spare is kept in the record but never shown.
    std::vector<std::string> f = {
        "Volume        = " + Dec(rec.Volume) + ";",
        "Pan           = " + Dec(rec.Pan) + ";",
        "Flags         = " + Dec(rec.Flags) + ";",
        "TremType      = " + Dec(rec.TremType) + ";",
        "TremRate      = " + Dec(rec.TremRate) + ";",
        "TremDepth     = " + Dec(rec.TremDepth) + ";",
        "TremDelay     = " + Dec(rec.TremDelay) + ";",
        "VibType       = " + Dec(rec.VibType) + ";",
        "VibRate       = " + Dec(rec.VibRate) + ";",
        "VibDepth      = " + Dec(rec.VibDepth) + ";",
        "VibDelay      = " + Dec(rec.VibDelay) + ";",
        "BendRange     = " + Dec(rec.BendRange) + ";",
        "SoundCount    = " + Dec(rec.SoundCount) + ";",
    };
    for (int32_t j = 1; j <= EntriesUsed(rec.SoundCount); ++j) {
        f.push_back("SoundArray[" + Dec(j) + "] = Sound_" + Dec(I) + "_" + Dec(j) + ";");
    }
    Block(addLine, "Instrument Inst_" + Dec(I), f);
}

void ListSound(const Sound& rec, uint16_t I, uint16_t J, const LineSink& addLine) {
    // The offsets are not shown: each line names the block that follows for this sound.
    const std::string ij = Suffix(I, J);
    Block(addLine, "Sound Sound_" + ij,
          {
              "Envelope     = Envelope_" + ij + ";",
              "KeyMap       = Keymap_" + ij + ";",
              "Wavetable    = WaveTable_" + ij + ";",
              "SamplePan    = " + Dec(rec.SamplePan) + ";",
              "SampleVolume = " + Dec(rec.SampleVolume) + ";",
              "Flags        = " + Dec(rec.Flags) + ";",
          });
}

void ListEnvelope(const Envelope& rec, uint16_t I, uint16_t J, const LineSink& addLine) {
    // Each time comes with the volume it reaches, not in the record's order.
    Block(addLine, "Envelope Envelope_" + Suffix(I, J),
          {
              "AttackTime   = " + Dec(rec.AttackTime) + ";",
              "AttackVolume = " + Dec(rec.AttackVolume) + ";",
              "DecayTime    = " + Dec(rec.DecayTime) + ";",
              "DecayVolume  = " + Dec(rec.DecayVolume) + ";",
              "ReleaseTime  = " + Dec(rec.ReleaseTime) + ";",
          });
}

void ListKeymap(const Keymap& rec, uint16_t I, uint16_t J, const LineSink& addLine) {
    Block(addLine, "Keymap Keymap_" + Suffix(I, J),
          {
              "VelocityMin = " + Dec(rec.VelocityMin) + ";",
              "VelocityMax = " + Dec(rec.VelocityMax) + ";",
              "KeyMin      = " + Dec(rec.KeyMin) + ";",
              "KeyMax      = " + Dec(rec.KeyMax) + ";",
              "KeyBase     = " + Dec(rec.KeyBase) + ";",
              "Detune      = " + Dec(rec.Detune) + ";",
          });
}

void ListWaveTable(const WaveTable& rec, uint16_t I, uint16_t J, const LineSink& addLine) {
    Block(addLine, "WaveTable WaveTable_" + Suffix(I, J),
          {
              "Base   = " + Dec(rec.Base) + ";",
              "Len    = " + Dec(rec.Len) + ";",
              "Typ    = " + Dec(rec.Typ) + ";",
              "Flags  = " + Dec(rec.Flags) + ";",
              "Loop = 0x" + Hex8(rec.Loop) + ";",
              "Book = 0x" + Hex8(rec.Book) + ";",
              // The word at byte 20 has always gone out under the first loop's label.
              "Loop = 0x" + Hex8(rec.Loop2) + ";",
          });
}

void ListControlFile(Session& session, const std::string& path, const LineSink& addLine) {
    // The load comes first and throws before a single line is added.
    LoadControlFile(session, path);
    const CtlView image = session.Image();
    Records& cur = session.current;

    ReadBankFile(image, cur.bankFile, 0);
    ListBankFile(cur.bankFile, addLine);
    // Only the first bank is listed, whatever BankCount says; with a count of 0 the entry is
    // still the zero the load left, so the bank is read at offset 0.
    ReadBank(image, cur.bank, cur.bankFile.BankArray[1]);
    ListBank(cur.bank, addLine);

    for (int32_t i = 1; i <= EntriesUsed(cur.bank.InstCount); ++i) {
        const int32_t instAt = cur.bank.InstArray[static_cast<std::size_t>(i)];
        // An empty slot is already shown as NULL in the Bank block.
        if (instAt == 0) continue;
        const auto I = static_cast<uint16_t>(i);
        ReadInstrument(image, cur.instrument, instAt);
        ListInstrument(cur.instrument, I, addLine);
        for (int32_t j = 1; j <= EntriesUsed(cur.instrument.SoundCount); ++j) {
            const auto J = static_cast<uint16_t>(j);
            // Offsets are followed as they stand: an entry of 0 reads the record at offset 0.
            ReadSound(image, cur.sound, cur.instrument.SoundArray[static_cast<std::size_t>(j)]);
            ListSound(cur.sound, I, J, addLine);
            ReadEnvelope(image, cur.envelope, cur.sound.Envelope);
            ListEnvelope(cur.envelope, I, J, addLine);
            ReadKeymap(image, cur.keymap, cur.sound.KeyMap);
            ListKeymap(cur.keymap, I, J, addLine);
            ReadWaveTable(image, cur.waveTable, cur.sound.Wavetable);
            ListWaveTable(cur.waveTable, I, J, addLine);
        }
    }
}

}  // namespace bh
