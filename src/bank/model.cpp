#include "bank/model.h"

#include <algorithm>
#include <set>
#include <vector>

#include "common/text.h"

namespace bh {

const char* KindName(RecordKind kind) {
    switch (kind) {
        case RecordKind::BankFile:
            return "BankFile";
        case RecordKind::Bank:
            return "Bank";
        case RecordKind::Instrument:
            return "Instrument";
        case RecordKind::Sound:
            return "Sound";
        case RecordKind::Envelope:
            return "Envelope";
        case RecordKind::Keymap:
            return "Keymap";
        case RecordKind::WaveTable:
            return "WaveTable";
        case RecordKind::Book:
            return "Book";
        case RecordKind::Loop:
            return "Loop";
    }
    return "Record";
}

int64_t RoundUp8(int64_t n) {
    return n <= 0 ? 0 : (n + 7) / 8 * 8;
}

std::vector<InstrumentSlot> InstrumentSlots(const BankNode& bank) {
    std::vector<InstrumentSlot> slots;
    for (std::size_t i = 0; i < bank.instruments.size(); ++i) {
        if (bank.instruments[i] == kNone) continue;
        const std::string number = Dec(static_cast<int64_t>(i + 1));
        slots.push_back(
            {"Inst_" + number, number, static_cast<int32_t>(i + 1), bank.instruments[i]});
    }
    if (bank.percussion != kNone) slots.push_back({"Perc", "P", 0, bank.percussion});
    return slots;
}

namespace {

// Record offsets to model indexes. A walk looks one up for every array entry it follows, up to
// 128 times per array and once per candidate of a searched image, so a lookup must cost little:
// open addressing over a table at most half full.
class OffsetIndex {
  public:
    const int32_t* Find(int32_t offset) const {
        if (keys_.empty()) return nullptr;
        for (std::size_t h = Slot(offset);; h = (h + 1) & Mask()) {
            if (used_[h] == 0) return nullptr;
            if (keys_[h] == offset) return &values_[h];
        }
    }

    int32_t& operator[](int32_t offset) {
        if (2 * (count_ + 1) > keys_.size()) Grow();
        std::size_t h = Slot(offset);
        while (used_[h] != 0 && keys_[h] != offset) h = (h + 1) & Mask();
        if (used_[h] == 0) {
            used_[h] = 1;
            keys_[h] = offset;
            values_[h] = kNone;
            ++count_;
        }
        return values_[h];
    }

  private:
    std::size_t Mask() const { return keys_.size() - 1; }
    std::size_t Slot(int32_t offset) const {
        return (static_cast<uint32_t>(offset) * 2654435761u) & Mask();
    }
    void Grow() {
        std::vector<int32_t> keys = std::move(keys_);
        std::vector<int32_t> values = std::move(values_);
        std::vector<uint8_t> used = std::move(used_);
        const std::size_t size = std::max<std::size_t>(16, 2 * keys.size());
        keys_.assign(size, 0);
        values_.assign(size, 0);
        used_.assign(size, 0);
        count_ = 0;
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (used[k] != 0) (*this)[keys[k]] = values[k];
        }
    }

    std::vector<int32_t> keys_, values_;
    std::vector<uint8_t> used_;
    std::size_t count_ = 0;
};

class Walk {
  public:
    explicit Walk(ByteView data) : data_(data) {
        model_.dataSize = static_cast<int64_t>(data.size());
    }

    BankModel Run() {
        if (!Inside(0, kBankFileHeadSize)) {
            model_.problems.push_back({RecordKind::BankFile, 0, "file"});
            return std::move(model_);
        }
        ReadBankFile(data_, model_.header, 0);
        const int32_t used = EntriesUsed(model_.header.BankCount);
        const int32_t headSize = kBankFileHeadSize + kEntrySize * used;
        if (!Inside(0, headSize)) {
            model_.problems.push_back({RecordKind::BankFile, 0, "file"});
            return std::move(model_);
        }
        Span(RecordKind::BankFile, 0, headSize);
        for (int32_t n = 1; n <= used; ++n) {
            const int32_t at = model_.header.BankArray[static_cast<std::size_t>(n)];
            if (at != 0) ReadBankAt(n, at);
        }
        return std::move(model_);
    }

  private:
    bool Inside(int32_t offset, int64_t size) const {
        return offset >= 0 && int64_t{offset} + size <= static_cast<int64_t>(data_.size());
    }

    void Span(RecordKind kind, int32_t offset, int32_t size, int32_t trailing = 0) {
        model_.spans.push_back({kind, offset, size});
        model_.ctlEnd = std::max(model_.ctlEnd, int64_t{offset} + size + trailing);
    }

    void Problem(RecordKind kind, int32_t offset, const std::string& where) {
        model_.problems.push_back({kind, offset, where});
    }

    // An array record: its head must lie inside before its count can say how long it is.
    bool ArrayInside(int32_t offset, int32_t headSize, int32_t countAt) const {
        if (!Inside(offset, headSize)) return false;
        const int32_t count = ReadBE16(data_, WrapAdd(offset, countAt));
        return Inside(offset, int64_t{headSize} + int64_t{kEntrySize} * EntriesUsed(count));
    }

    void ReadBankAt(int32_t number, int32_t offset) {
        const std::string where = "Bank " + Dec(number);
        if (!ArrayInside(offset, kBankHeadSize, 0)) {
            Problem(RecordKind::Bank, offset, "BankFile");
            return;
        }
        BankNode bank;
        bank.number = number;
        bank.offset = offset;
        ReadBank(data_, bank.rec, offset);
        const int32_t used = EntriesUsed(bank.rec.InstCount);
        // The compiler writes the bank record last, followed by one zero word.
        Span(RecordKind::Bank, offset, kBankHeadSize + kEntrySize * used, kEntrySize);
        for (int32_t i = 1; i <= used; ++i) {
            const int32_t at = bank.rec.InstArray[static_cast<std::size_t>(i)];
            bank.instruments.push_back(at == 0 ? kNone : InstrumentAt(at, where));
        }
        if (bank.rec.Percussion != 0) bank.percussion = InstrumentAt(bank.rec.Percussion, where);
        model_.banks.push_back(std::move(bank));
    }

    int32_t InstrumentAt(int32_t offset, const std::string& where) {
        if (const int32_t* it = instruments_.Find(offset)) return *it;
        if (!ArrayInside(offset, kInstrumentHeadSize, 14)) {
            Problem(RecordKind::Instrument, offset, where);
            return instruments_[offset] = kNone;
        }
        InstrumentNode inst;
        inst.offset = offset;
        ReadInstrument(data_, inst.rec, offset);
        const int32_t used = EntriesUsed(inst.rec.SoundCount);
        Span(RecordKind::Instrument, offset, kInstrumentHeadSize + kEntrySize * used);
        const auto index = static_cast<int32_t>(model_.instruments.size());
        instruments_[offset] = index;
        model_.instruments.push_back(inst);
        std::vector<int32_t> sounds;
        const std::string instWhere = "Instrument at $" + Hex(static_cast<uint32_t>(offset), 8);
        for (int32_t j = 1; j <= used; ++j) {
            const int32_t at = inst.rec.SoundArray[static_cast<std::size_t>(j)];
            sounds.push_back(at == 0 ? kNone : SoundAt(at, instWhere));
        }
        model_.instruments[static_cast<std::size_t>(index)].sounds = std::move(sounds);
        return index;
    }

    int32_t SoundAt(int32_t offset, const std::string& where) {
        if (const int32_t* it = sounds_.Find(offset)) return *it;
        if (!Inside(offset, kSoundSize)) {
            Problem(RecordKind::Sound, offset, where);
            return sounds_[offset] = kNone;
        }
        SoundNode sound;
        sound.offset = offset;
        ReadSound(data_, sound.rec, offset);
        Span(RecordKind::Sound, offset, kSoundSize);
        const std::string soundWhere = "Sound at $" + Hex(static_cast<uint32_t>(offset), 8);
        if (sound.rec.Envelope != 0) sound.envelope = EnvelopeAt(sound.rec.Envelope, soundWhere);
        if (sound.rec.KeyMap != 0) sound.keymap = KeymapAt(sound.rec.KeyMap, soundWhere);
        if (sound.rec.Wavetable != 0) sound.wave = WaveAt(sound.rec.Wavetable, soundWhere);
        const auto index = static_cast<int32_t>(model_.sounds.size());
        sounds_[offset] = index;
        model_.sounds.push_back(sound);
        return index;
    }

    // Envelopes and keymaps hold no offsets of their own: read once per offset, or named as a
    // problem when they do not lie wholly inside the data.
    template <typename Node, typename Reader>
    int32_t LeafAt(OffsetIndex& seen, std::vector<Node>& nodes, RecordKind kind, int32_t size,
                   Reader read, int32_t offset, const std::string& where) {
        if (const int32_t* it = seen.Find(offset)) return *it;
        if (!Inside(offset, size)) {
            Problem(kind, offset, where);
            return seen[offset] = kNone;
        }
        Node node;
        node.offset = offset;
        read(data_, node.rec, offset);
        Span(kind, offset, size);
        nodes.push_back(node);
        return seen[offset] = static_cast<int32_t>(nodes.size() - 1);
    }

    int32_t EnvelopeAt(int32_t offset, const std::string& where) {
        return LeafAt(envelopes_, model_.envelopes, RecordKind::Envelope, kEnvelopeSize,
                      ReadEnvelope, offset, where);
    }

    int32_t KeymapAt(int32_t offset, const std::string& where) {
        return LeafAt(keymaps_, model_.keymaps, RecordKind::Keymap, kKeymapSize, ReadKeymap, offset,
                      where);
    }

    int32_t WaveAt(int32_t offset, const std::string& where) {
        if (const int32_t* it = waves_.Find(offset)) return *it;
        if (!Inside(offset, kWaveTableSize)) {
            Problem(RecordKind::WaveTable, offset, where);
            return waves_[offset] = kNone;
        }
        WaveNode wave;
        wave.offset = offset;
        ReadWaveTable(data_, wave.rec, offset);
        Span(RecordKind::WaveTable, offset, kWaveTableSize);
        const std::string waveWhere = "WaveTable at $" + Hex(static_cast<uint32_t>(offset), 8);
        if (wave.rec.Typ == kTypAdpcm && wave.rec.Book != 0) {
            ReadBook(wave, waveWhere);
        }
        if (wave.rec.Loop != 0) ReadLoopOf(wave, waveWhere);
        if (wave.rec.Len > 0 && wave.rec.Base >= 0) {
            model_.tblEnd = std::max(model_.tblEnd, int64_t{wave.rec.Base} + wave.rec.Len);
        }
        model_.waves.push_back(wave);
        return waves_[offset] = static_cast<int32_t>(model_.waves.size() - 1);
    }

    void ReadBook(WaveNode& wave, const std::string& where) {
        const int32_t at = wave.rec.Book;
        if (!Inside(at, kBookHeadSize)) {
            Problem(RecordKind::Book, at, where);
            return;
        }
        Codebook book = ReadCodebook(data_, at);
        const int32_t size = CodebookSize(book);
        if (!Inside(at, size)) {
            Problem(RecordKind::Book, at, where);
            return;
        }
        if (books_.insert(at).second) Span(RecordKind::Book, at, size);
        wave.book = std::move(book);
    }

    void ReadLoopOf(WaveNode& wave, const std::string& where) {
        const int32_t at = wave.rec.Loop;
        const int32_t size = LoopSize(wave.rec.Typ);
        if (!Inside(at, size)) {
            Problem(RecordKind::Loop, at, where);
            return;
        }
        if (loops_.insert(at).second) Span(RecordKind::Loop, at, size);
        wave.loop = ReadLoop(data_, at);
        if (wave.rec.Typ == kTypAdpcm) wave.loopState = ReadLoopState(data_, at);
    }

    ByteView data_;
    BankModel model_;
    OffsetIndex instruments_, sounds_, envelopes_, keymaps_, waves_;
    // Books and loops are shared too; each is read again for its wave table but counted once.
    std::set<int32_t> books_, loops_;
};

}  // namespace

BankModel ReadBankModel(ByteView data) {
    return Walk(data).Run();
}

ModelFile ReadModelFile(const std::string& path) {
    ModelFile file{path, {}, {}};
    file.model = ReadBankModel(ReadWholeFile(path, WholeFile::Control, &file.id));
    return file;
}

}  // namespace bh
