// A SoundFont 2 reader of the tests' own, written from the format's description and apart from
// the writer: it reads the whole structure back and names every rule of the format the file
// breaks, so a test can ask for none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/builders.h"

namespace bh::test {

struct Sf2Gen {
    uint16_t op = 0;
    uint16_t amount = 0;
    int16_t Signed() const { return static_cast<int16_t>(amount); }
    uint8_t Lo() const { return static_cast<uint8_t>(amount); }
    uint8_t Hi() const { return static_cast<uint8_t>(amount >> 8); }
};

struct Sf2Zone {
    std::vector<Sf2Gen> gens;
    int modulators = 0;
    bool Has(uint16_t op) const;
    // The generator's amount; ADD_FAILURE when the zone lacks it.
    Sf2Gen Get(uint16_t op) const;
};

struct Sf2Preset {
    std::string name;
    uint16_t program = 0, bank = 0;
    std::vector<Sf2Zone> zones;
};

struct Sf2Instrument {
    std::string name;
    std::vector<Sf2Zone> zones;
};

struct Sf2Sample {
    std::string name;
    uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 0;
    uint8_t pitch = 0;
    int8_t correction = 0;
    uint16_t link = 0, type = 0;
};

struct Sf2File {
    uint16_t major = 0, minor = 0;
    std::string isng, inam;
    std::vector<int16_t> smpl;
    std::vector<Sf2Preset> presets;  // without the terminal record
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Sample> samples;
    std::vector<std::string> problems;  // every rule broken; empty for a sound file

    // The samples of sample k, from its start to its end.
    std::vector<int16_t> SampleData(std::size_t k) const;
};

Sf2File ReadSf2(const ByteVec& bytes);

}  // namespace bh::test
