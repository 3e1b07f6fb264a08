// Fixture builders: control data, table data and ROM images written from scratch, so that
// every test states the bytes it depends on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bh::test {

using ByteVec = std::vector<uint8_t>;

// Big-endian pokes into a buffer that grows as needed.
class Bytes {
  public:
    ByteVec data;
    void U8(std::size_t offset, uint8_t v);
    void BE16(std::size_t offset, uint16_t v);
    void BE32(std::size_t offset, uint32_t v);
    void Resize(std::size_t n) { data.resize(n); }
};

struct KeymapSpec {
    uint8_t velocityMin = 0, velocityMax = 127, keyMin = 0, keyMax = 127, keyBase = 60;
    int8_t detune = 0;
};

struct EnvelopeSpec {
    int32_t attackTime = 100, decayTime = 200, releaseTime = 300;
    uint8_t attackVolume = 127, decayVolume = 100;
};

struct SoundSpec {
    int32_t length = 32;   // sample bytes in the table
    bool envelope = true;  // false: Envelope offset 0
    uint8_t pan = 64, volume = 127, flags = 0;
    uint8_t typ = 0, waveFlags = 0;
    int32_t loop = 0, book = 0, loop2 = 0;  // raw offsets written into the WaveTable
    KeymapSpec keymap;
    EnvelopeSpec env;
};

struct InstrumentSpec {
    bool present = true;  // false: InstArray entry 0
    std::vector<SoundSpec> sounds;
    std::vector<bool> soundPresent;  // per sound; missing entries mean present
    uint8_t volume = 127, pan = 64, flags = 0;
    uint16_t bendRange = 200;
};

struct BankSpec {
    int32_t sampleRate = 22050;
    int32_t percussion = 0;
    uint8_t flags = 0, pad = 0;
    std::vector<InstrumentSpec> instruments;
};

struct SoundPlace {
    int instrument;  // 1-based slot
    int sound;       // 1-based slot
    int32_t base;
    int32_t length;
};

struct BuiltBank {
    ByteVec ctl;  // padded to the bank's measured control length
    ByteVec tbl;  // every sound's bytes, one after the other
    std::vector<SoundPlace> sounds;

    // The control data followed by the table data, as a bank lies in a ROM image.
    ByteVec Stretch() const;
};

// Header at 0 ("B1", one bank at 16), then the bank, and for each instrument its record, then
// for each sound its Sound, Envelope, Keymap and WaveTable. Sample bytes follow a pattern
// that differs per sound.
BuiltBank BuildBank(const BankSpec& plan);

// A small bank with two instruments, an empty slot between them and a few sounds.
BankSpec DemoBankSpec();

// The first eight bytes of a control file: "B1", BankCount and the first BankArray entry. The
// search's candidates, whether they pass its checks or not.
ByteVec BankHeader(uint16_t bankCount, uint32_t firstBank);

// The same bytes stored in byte order mode (each conversion is its own inverse).
ByteVec ToByteOrder(ByteVec bigEndian, int mode);

struct Placement {
    int64_t offset;
    ByteVec bytes;  // big-endian: typically ctl followed by tbl
};

// A big-endian image of size bytes: a header whose 0x80 tells the mode apart once stored,
// pseudo-random filler without "B1", and the placed stretches; then stored in mode.
// Mode 0 uses a header with no 0x80 at all.
ByteVec BuildImage(std::size_t size, const std::vector<Placement>& placements, int mode,
                   uint32_t seed = 1);

void WriteFile(const std::string& path, const ByteVec& bytes);
ByteVec ReadFile(const std::string& path);

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// Restores the current directory when it goes out of scope.
class CurrentDirGuard {
  public:
    CurrentDirGuard();
    ~CurrentDirGuard();

  private:
    std::string saved_;
};

}  // namespace bh::test
