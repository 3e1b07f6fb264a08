#include "bank/records.h"

#include <algorithm>
#include <array>
#include <vector>

#include "common/error.h"
#include "common/file.h"

namespace bh {

uint8_t ReadU8(ByteView image, int32_t offset) {
    return offset >= 0 && static_cast<std::size_t>(offset) < image.size()
               ? image[static_cast<std::size_t>(offset)]
               : 0;
}

int32_t ReadBE16(ByteView image, int32_t offset) {
    return (ReadU8(image, offset) << 8) | ReadU8(image, WrapAdd(offset, 1));
}

int32_t ReadBE32(ByteView image, int32_t offset) {
    uint32_t value = 0;
    for (int32_t k = 0; k < 4; ++k) value = (value << 8) | ReadU8(image, WrapAdd(offset, k));
    return static_cast<int32_t>(value);
}

bool IsBankFile(std::span<const uint8_t> ctl) {
    return ctl.size() >= 2 && ctl[0] == 0x42 && ctl[1] == 0x31;
}

bool IsBankFileAt(const std::string& path) {
    uint8_t head[2] = {};
    int32_t got = 0;
    try {
        File file = File::OpenRead(path);
        got = file.Read(head, 2);
        file.Close();
    } catch (const Error&) {
        return true;
    }
    return IsBankFile(std::span<const uint8_t>(head, static_cast<std::size_t>(got)));
}

const char* const kNotBankFileWarning = "warning: not a bank file (it does not begin with 42 31)";

namespace {

// Entries are 32-bit offsets at base + 4*i for i from 1 up.
void ReadEntries(ByteView image, EntryArray& entries, int32_t count, int32_t base) {
    for (int32_t i = 1; i <= EntriesUsed(count); ++i) {
        entries[static_cast<std::size_t>(i)] = ReadBE32(image, WrapAdd(base, 4 * i));
    }
}

}  // namespace

void ReadBankFile(ByteView image, BankFile& rec, int32_t offset) {
    rec.Revision = ReadBE16(image, offset);
    rec.BankCount = ReadBE16(image, WrapAdd(offset, 2));
    ReadEntries(image, rec.BankArray, rec.BankCount, offset);
}

void ReadBank(ByteView image, Bank& rec, int32_t offset) {
    rec.InstCount = ReadBE16(image, offset);
    rec.Flags = ReadU8(image, WrapAdd(offset, 2));
    rec.Pad = ReadU8(image, WrapAdd(offset, 3));
    rec.SampleRate = ReadBE32(image, WrapAdd(offset, 4));
    rec.Percussion = ReadBE32(image, WrapAdd(offset, 8));
    ReadEntries(image, rec.InstArray, rec.InstCount, WrapAdd(offset, 8));
}

void ReadInstrument(ByteView image, Instrument& rec, int32_t offset) {
    uint8_t* bytes[] = {&rec.Volume,   &rec.Pan,      &rec.Spare,     &rec.Flags,
                        &rec.TremType, &rec.TremRate, &rec.TremDepth, &rec.TremDelay,
                        &rec.VibType,  &rec.VibRate,  &rec.VibDepth,  &rec.VibDelay};
    for (int32_t k = 0; k < 12; ++k) *bytes[k] = ReadU8(image, WrapAdd(offset, k));
    rec.BendRange = ReadBE16(image, WrapAdd(offset, 12));
    rec.SoundCount = ReadBE16(image, WrapAdd(offset, 14));
    ReadEntries(image, rec.SoundArray, rec.SoundCount, WrapAdd(offset, 12));
}

void ReadSound(ByteView image, Sound& rec, int32_t offset) {
    rec.Envelope = ReadBE32(image, offset);
    rec.KeyMap = ReadBE32(image, WrapAdd(offset, 4));
    rec.Wavetable = ReadBE32(image, WrapAdd(offset, 8));
    rec.SamplePan = ReadU8(image, WrapAdd(offset, 12));
    rec.SampleVolume = ReadU8(image, WrapAdd(offset, 13));
    rec.Flags = ReadU8(image, WrapAdd(offset, 14));
}

void ReadKeymap(ByteView image, Keymap& rec, int32_t offset) {
    rec.VelocityMin = ReadU8(image, offset);
    rec.VelocityMax = ReadU8(image, WrapAdd(offset, 1));
    rec.KeyMin = ReadU8(image, WrapAdd(offset, 2));
    rec.KeyMax = ReadU8(image, WrapAdd(offset, 3));
    rec.KeyBase = ReadU8(image, WrapAdd(offset, 4));
    rec.Detune = static_cast<int8_t>(ReadU8(image, WrapAdd(offset, 5)));
}

void ReadWaveTable(ByteView image, WaveTable& rec, int32_t offset) {
    rec.Base = ReadBE32(image, offset);
    rec.Len = ReadBE32(image, WrapAdd(offset, 4));
    rec.Typ = ReadU8(image, WrapAdd(offset, 8));
    rec.Flags = ReadU8(image, WrapAdd(offset, 9));
    rec.Loop = ReadBE32(image, WrapAdd(offset, 12));
    rec.Book = ReadBE32(image, WrapAdd(offset, 16));
    rec.Loop2 = ReadBE32(image, WrapAdd(offset, 20));
}

void ReadEnvelope(ByteView image, Envelope& rec, int32_t offset) {
    rec.AttackTime = ReadBE32(image, offset);
    rec.DecayTime = ReadBE32(image, WrapAdd(offset, 4));
    rec.ReleaseTime = ReadBE32(image, WrapAdd(offset, 8));
    rec.AttackVolume = ReadU8(image, WrapAdd(offset, 12));
    rec.DecayVolume = ReadU8(image, WrapAdd(offset, 13));
}

void MeasureBank(ByteView image, Records& rec, int32_t& CtlLength, int32_t& TblLength) {
    CtlLength = 0;
    TblLength = 0;
    // The amounts are fixed per kind, not the records' sizes in the file; sums wrap and
    // compare signed, so a wrapped sum does not raise a length.
    auto raise = [](int32_t& length, int32_t value) {
        if (value > length) length = value;
    };
    ReadBankFile(image, rec.bankFile, 0);
    int32_t bankOffset = rec.bankFile.BankArray[1];
    ReadBank(image, rec.bank, bankOffset);
    raise(CtlLength, WrapAdd(bankOffset, 528));
    for (int32_t i = 1; i <= EntriesUsed(rec.bank.InstCount); ++i) {
        int32_t instOffset = rec.bank.InstArray[static_cast<std::size_t>(i)];
        if (instOffset == 0) continue;
        ReadInstrument(image, rec.instrument, instOffset);
        raise(CtlLength, WrapAdd(instOffset, 532));
        for (int32_t j = 1; j <= EntriesUsed(rec.instrument.SoundCount); ++j) {
            int32_t soundOffset = rec.instrument.SoundArray[static_cast<std::size_t>(j)];
            if (soundOffset == 0) continue;
            ReadSound(image, rec.sound, soundOffset);
            raise(CtlLength, WrapAdd(soundOffset, 16));
            if (rec.sound.Envelope != 0) {
                ReadEnvelope(image, rec.envelope, rec.sound.Envelope);
                raise(CtlLength, WrapAdd(rec.sound.Envelope, 16));
            }
            ReadKeymap(image, rec.keymap, rec.sound.KeyMap);
            raise(CtlLength, WrapAdd(rec.sound.KeyMap, 6));
            ReadWaveTable(image, rec.waveTable, rec.sound.Wavetable);
            raise(CtlLength, WrapAdd(rec.sound.Wavetable, 28));
            raise(TblLength, WrapAdd(rec.waveTable.Base, rec.waveTable.Len));
        }
    }
}

namespace {

// The readers' values, without the check of every byte where the whole field lies inside.
int32_t FastBE16(CtlView image, int32_t offset) {
    if (offset < 0 || offset > kCtlImageSize - 2) return ReadBE16(image, offset);
    const uint8_t* p = image.data() + offset;
    return (p[0] << 8) | p[1];
}

int32_t FastBE32(CtlView image, int32_t offset) {
    if (offset < 0 || offset > kCtlImageSize - 4) return ReadBE32(image, offset);
    const uint8_t* p = image.data() + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 |
                                static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | p[3]);
}

// Appends entries 1 to EntriesUsed(count) of the array at base that are not 0.
void AppendEntries(CtlView image, int32_t count, int32_t base, std::vector<int32_t>& out) {
    for (int32_t i = 1; i <= EntriesUsed(count); ++i) {
        const int32_t entry = FastBE32(image, WrapAdd(base, 4 * i));
        if (entry != 0) out.push_back(entry);
    }
}

// Each offset once, in the order first named. A hash set rather than a sort: the measure runs
// for every candidate of an image, and hostile ones hold a candidate every few bytes. An array's
// worth of entries fits a table on the stack; the sounds of every instrument take one of their
// own (no thread_local: MinGW's threads have been known to fault when such a table goes).
void Distinct(std::vector<int32_t>& offsets) {
    if (offsets.size() < 2) return;
    constexpr std::size_t kSmall = 512;
    std::size_t slots = 16;
    while (slots < 2 * offsets.size()) slots *= 2;
    std::array<int32_t, kSmall> smallKeys;
    std::array<uint8_t, kSmall> smallUsed{};
    std::vector<int32_t> largeKeys;
    std::vector<uint8_t> largeUsed;
    int32_t* keys = smallKeys.data();
    uint8_t* used = smallUsed.data();
    if (slots > kSmall) {
        largeKeys.resize(slots);
        largeUsed.assign(slots, 0);
        keys = largeKeys.data();
        used = largeUsed.data();
    }
    std::size_t kept = 0;
    for (const int32_t v : offsets) {
        std::size_t h = (static_cast<uint32_t>(v) * 2654435761u) & (slots - 1);
        while (used[h] != 0 && keys[h] != v) h = (h + 1) & (slots - 1);
        if (used[h] != 0) continue;
        used[h] = 1;
        keys[h] = v;
        offsets[kept++] = v;
    }
    offsets.resize(kept);
}

}  // namespace

void MeasureExtent(CtlView image, int32_t& CtlLength, int32_t& TblLength) {
    CtlLength = 0;
    TblLength = 0;
    auto raise = [](int32_t& length, int32_t value) {
        if (value > length) length = value;
    };
    const int32_t bankOffset = FastBE32(image, 4);
    raise(CtlLength, WrapAdd(bankOffset, 528));

    std::vector<int32_t> instruments;
    instruments.reserve(kMaxEntries);
    AppendEntries(image, FastBE16(image, bankOffset), WrapAdd(bankOffset, 8), instruments);
    Distinct(instruments);

    std::vector<int32_t> sounds;
    sounds.reserve(kMaxEntries);
    for (int32_t instOffset : instruments) {
        raise(CtlLength, WrapAdd(instOffset, 532));
        AppendEntries(image, FastBE16(image, WrapAdd(instOffset, 14)), WrapAdd(instOffset, 12),
                      sounds);
    }
    Distinct(sounds);

    for (int32_t soundOffset : sounds) {
        raise(CtlLength, WrapAdd(soundOffset, 16));
        const int32_t envelope = FastBE32(image, soundOffset);
        if (envelope != 0) raise(CtlLength, WrapAdd(envelope, 16));
        raise(CtlLength, WrapAdd(FastBE32(image, WrapAdd(soundOffset, 4)), 6));
        const int32_t wave = FastBE32(image, WrapAdd(soundOffset, 8));
        raise(CtlLength, WrapAdd(wave, 28));
        raise(TblLength, WrapAdd(FastBE32(image, wave), FastBE32(image, WrapAdd(wave, 4))));
    }
}

}  // namespace bh
