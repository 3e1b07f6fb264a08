// The sound banks of an image as the songs play through them: each found bank's model read
// from the image, and which sound bank a sequence bank's songs go with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bank/model.h"
#include "bank/records.h"
#include "rom/rip.h"

namespace bh {

struct ImageSoundBank {
    FoundBank found;
    BankModel model;
    std::vector<bool> programs;  // which programs 0..127 the first bank has an instrument for
};

// Every bank the exact search finds in the big-endian image, with its model.
std::vector<ImageSoundBank> ReadImageSoundBanks(ByteView image);

// The bank's table in the image: where its line says, else right behind the control data,
// cut at the image's end.
ByteView TableBytes(ByteView image, const FoundBank& bank);

// The programs of used that the bank has no instrument for.
std::vector<uint8_t> MissingPrograms(const ImageSoundBank& bank, std::span<const uint8_t> used);

// The bank that holds every program the songs choose (ProgramsUsed), the nearest of several
// to the sequence bank; without one, the bank that holds the most. banks must not be empty.
std::size_t PairSoundBank(std::span<const ImageSoundBank* const> banks, int64_t seqOffset,
                          std::span<const uint8_t> used);

}  // namespace bh
