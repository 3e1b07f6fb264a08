// A control file read once into a value tree: every bank, instrument (the percussion one
// included), sound and the records under them, each shared record held once. Everything that
// needs the whole bank (the exact measure, the SoundFont and SFZ export, JSON, the sound
// browser) reads this; the window's View and Create keep their own walks over CtlImage and the
// current records, whose quirks the files users already have depend on.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bank/records.h"
#include "bank/wave.h"
#include "common/file.h"

namespace bh {

// An index into one of the model's record lists, or none.
constexpr int32_t kNone = -1;

enum class RecordKind {
    BankFile,
    Bank,
    Instrument,
    Sound,
    Envelope,
    Keymap,
    WaveTable,
    Book,
    Loop
};
const char* KindName(RecordKind kind);

// Where a record lies in the control data.
struct RecordSpan {
    RecordKind kind;
    int32_t offset;
    int32_t size;
};

// A reference the walk did not follow because its record would not lie wholly inside the data.
struct ModelProblem {
    RecordKind kind;
    int32_t offset;     // as the parent holds it
    std::string where;  // the parent: "BankFile", "Bank 1", "Instrument at $00000120", ...
};

struct WaveNode {
    int32_t offset = 0;
    WaveTable rec;
    std::optional<Codebook> book;        // ADPCM with a book inside the data (which may be invalid)
    std::optional<LoopRecord> loop;      // a loop record inside the data (which may play no time)
    std::optional<LoopState> loopState;  // ADPCM loops carry the decoder's state at the start
};

struct SoundNode {
    int32_t offset = 0;
    Sound rec;
    int32_t envelope = kNone;  // index into BankModel::envelopes
    int32_t keymap = kNone;    // index into BankModel::keymaps
    int32_t wave = kNone;      // index into BankModel::waves
};

struct InstrumentNode {
    int32_t offset = 0;
    Instrument rec;
    // One entry per used SoundArray slot (slot j at j - 1): an index into BankModel::sounds,
    // or kNone for an entry of 0 or one that could not be followed.
    std::vector<int32_t> sounds;
};

struct BankNode {
    int32_t number = 0;  // 1-based entry of BankArray
    int32_t offset = 0;
    Bank rec;
    // One entry per used InstArray slot (slot i at i - 1), as for the sounds.
    std::vector<int32_t> instruments;
    int32_t percussion = kNone;  // index into BankModel::instruments
};

struct EnvelopeNode {
    int32_t offset = 0;
    Envelope rec;
};

struct KeymapNode {
    int32_t offset = 0;
    Keymap rec;
};

struct BankModel {
    int64_t dataSize = 0;
    BankFile header;
    std::vector<BankNode> banks;  // the BankArray entries that could be followed, in order
    std::vector<InstrumentNode> instruments;
    std::vector<SoundNode> sounds;
    std::vector<EnvelopeNode> envelopes;
    std::vector<KeymapNode> keymaps;
    std::vector<WaveNode> waves;
    std::vector<RecordSpan> spans;  // every record read, once each, in the order of the walk
    std::vector<ModelProblem> problems;

    // One past the last byte of any record read; the compiler writes a zero word behind each
    // bank record, which counts here too.
    int64_t ctlEnd = 0;
    // The largest Base + Len over the wave tables read (0 when there are none).
    int64_t tblEnd = 0;

    const InstrumentNode* Instrument(int32_t index) const {
        return index == kNone ? nullptr : &instruments[static_cast<std::size_t>(index)];
    }
    const SoundNode* SoundAt(int32_t index) const {
        return index == kNone ? nullptr : &sounds[static_cast<std::size_t>(index)];
    }
    const WaveNode* Wave(int32_t index) const {
        return index == kNone ? nullptr : &waves[static_cast<std::size_t>(index)];
    }
    const EnvelopeNode* EnvelopeAt(int32_t index) const {
        return index == kNone ? nullptr : &envelopes[static_cast<std::size_t>(index)];
    }
    const KeymapNode* KeymapAt(int32_t index) const {
        return index == kNone ? nullptr : &keymaps[static_cast<std::size_t>(index)];
    }
};

// An instrument of a bank as the export names it: "Inst_3" for InstArray slot 3 (sounds
// "Sound_3_J"), "Perc" for the percussion instrument (sounds "Sound_P_J").
struct InstrumentSlot {
    std::string dir;        // "Inst_3" or "Perc"
    std::string slot;       // "3" or "P"
    int32_t number = 0;     // the InstArray slot, 0 for the percussion instrument
    int32_t index = kNone;  // into BankModel::instruments
};

// The bank's instruments that could be followed, in slot order, then its percussion instrument.
std::vector<InstrumentSlot> InstrumentSlots(const BankNode& bank);

// Reads the whole tree of data, which holds control data from its first byte. Offsets of 0
// below the header name no record (offset 0 is the header itself). Never fails: whatever
// cannot be followed is left out and named in problems. Arrays are walked to at most 128
// entries, and each record is read at most once, so the walk ends on any input.
BankModel ReadBankModel(ByteView data);

// A control file read whole into its model, once for every export a caller makes of it.
struct ModelFile {
    std::string path;  // names what is made of it (a SoundFont's INAM)
    FileId id;         // no output may replace the file
    BankModel model;
};
// ReadWholeFile's errors and limit for a control file; the bytes are let go of once the model
// holds what it needs.
ModelFile ReadModelFile(const std::string& path);

// Rounds up to a multiple of 8, as the bank compiler aligns its files.
int64_t RoundUp8(int64_t n);

}  // namespace bh
