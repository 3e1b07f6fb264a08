// The control file's record tree: big-endian records that point at each other by 32-bit
// offsets from the file's first byte, decoded out of the 64000-byte CtlImage.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace bh {

constexpr int32_t kCtlImageSize = 64000;
using CtlBytes = std::array<uint8_t, kCtlImageSize>;
// The fixed 64000-byte view of CtlImage; the search checks a candidate where it lies in its block.
using CtlView = std::span<const uint8_t, kCtlImageSize>;
// Control data of any length: a whole control file, or an image from a candidate on. The
// readers take this, so CtlImage is one view among others.
using ByteView = std::span<const uint8_t>;

// Arrays hold at most this many entries; counts in the file go up to 65535.
constexpr int32_t kMaxEntries = 128;
// Array entries are numbered from 1, as the listing prints them; entry 0 is never used.
using EntryArray = std::array<int32_t, kMaxEntries + 1>;

// How many entries of an array a walk may use: the file's count, but never more than were read.
inline int32_t EntriesUsed(int32_t count) {
    return count < kMaxEntries ? count : kMaxEntries;
}

// Outside the image every byte reads as zero, one by one, so a field that straddles the
// image's end keeps the bytes that lie inside it.
uint8_t ReadU8(ByteView image, int32_t offset);
int32_t ReadBE16(ByteView image, int32_t offset);  // unsigned value 0 to 65535
int32_t ReadBE32(ByteView image, int32_t offset);  // two's complement

// The records' sizes in the file, as the bank compiler lays them out.
constexpr int32_t kBankFileHeadSize = 4;     // then 4 bytes per BankArray entry
constexpr int32_t kBankHeadSize = 12;        // then 4 bytes per InstArray entry
constexpr int32_t kInstrumentHeadSize = 16;  // then 4 bytes per SoundArray entry
constexpr int32_t kSoundSize = 16;
constexpr int32_t kEnvelopeSize = 16;
constexpr int32_t kKeymapSize = 6;
constexpr int32_t kWaveTableSize = 20;
constexpr int32_t kEntrySize = 4;

struct BankFile {
    int32_t Revision = 0;
    int32_t BankCount = 0;
    EntryArray BankArray{};
};

struct Bank {
    int32_t InstCount = 0;
    uint8_t Flags = 0;
    uint8_t Pad = 0;
    int32_t SampleRate = 0;
    int32_t Percussion = 0;
    EntryArray InstArray{};
};

struct Instrument {
    uint8_t Volume = 0;
    uint8_t Pan = 0;
    uint8_t Spare = 0;
    uint8_t Flags = 0;
    uint8_t TremType = 0;
    uint8_t TremRate = 0;
    uint8_t TremDepth = 0;
    uint8_t TremDelay = 0;
    uint8_t VibType = 0;
    uint8_t VibRate = 0;
    uint8_t VibDepth = 0;
    uint8_t VibDelay = 0;
    int32_t BendRange = 0;
    int32_t SoundCount = 0;
    EntryArray SoundArray{};
};

struct Sound {
    int32_t Envelope = 0;
    int32_t KeyMap = 0;
    int32_t Wavetable = 0;
    uint8_t SamplePan = 0;
    uint8_t SampleVolume = 0;
    uint8_t Flags = 0;
};

struct Keymap {
    uint8_t VelocityMin = 0;
    uint8_t VelocityMax = 0;
    uint8_t KeyMin = 0;
    uint8_t KeyMax = 0;
    uint8_t KeyBase = 0;
    int8_t Detune = 0;
};

struct WaveTable {
    int32_t Base = 0;
    int32_t Len = 0;
    uint8_t Typ = 0;
    uint8_t Flags = 0;
    int32_t Loop = 0;
    int32_t Book = 0;
    int32_t Loop2 = 0;
};

struct Envelope {
    int32_t AttackTime = 0;
    int32_t DecayTime = 0;
    int32_t ReleaseTime = 0;
    uint8_t AttackVolume = 0;
    uint8_t DecayVolume = 0;
};

// The current record of each kind, which the walks share so that an instrument's SoundArray
// stays intact while its sounds are read.
struct Records {
    BankFile bankFile;
    Bank bank;
    Instrument instrument;
    Sound sound;
    Envelope envelope;
    Keymap keymap;
    WaveTable waveTable;
};

// Each reader decodes the record at offset; the array readers write entries 1 to
// min(count, 128) and leave the rest as they were, while the count keeps the file's value.
void ReadBankFile(ByteView image, BankFile& rec, int32_t offset);
void ReadBank(ByteView image, Bank& rec, int32_t offset);
void ReadInstrument(ByteView image, Instrument& rec, int32_t offset);
void ReadSound(ByteView image, Sound& rec, int32_t offset);
void ReadKeymap(ByteView image, Keymap& rec, int32_t offset);
void ReadWaveTable(ByteView image, WaveTable& rec, int32_t offset);
void ReadEnvelope(ByteView image, Envelope& rec, int32_t offset);

// A control file begins with the bank file's Revision, 0x4231 ("B1"). Anything else (a table
// file, a ROM image) is read all the same, but the user gets a word first.
bool IsBankFile(std::span<const uint8_t> ctl);
// The same for a file by its first two bytes. A file that cannot be read counts as one: the
// command that reads it says what is wrong with it, and a warning beside that would only blur it.
bool IsBankFileAt(const std::string& path);
// The word, without the path: the CLI puts "bankhaul-cli: PATH: " before it, the window shows
// it in the tab's note.
extern const char* const kNotBankFileWarning;

// Wrapping 32-bit sum, as the format's offsets and lengths add up.
inline int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The bytes of control and of table data that the bank in image spans; overwrites every
// current record.
void MeasureBank(ByteView image, Records& rec, int32_t& CtlLength, int32_t& TblLength);

// The same two lengths for a bank file whose BankCount is at least 1, with no record touched.
// Each distinct instrument and sound offset is measured once, however often the arrays name it,
// since every record's part in the lengths depends on its offset alone: control data whose
// arrays name a few records 128 times over costs what those few records cost.
void MeasureExtent(CtlView image, int32_t& CtlLength, int32_t& TblLength);

}  // namespace bh
