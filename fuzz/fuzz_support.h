// Shared by the fuzz targets: a private scratch folder, and writing the input as a file for the
// commands that take paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bh::fuzz {

// A folder of this process's own, made on first use.
const std::string& ScratchDir();

// Writes bytes to a file in the scratch folder and returns its path.
std::string WriteScratch(const std::string& name, const uint8_t* data, std::size_t size);

// Removes everything in the scratch folder but the folder itself. The folder goes when the
// process ends normally.
void ClearScratch();

// How many sounds the walks of control data would visit: every non-zero entry of every
// non-zero instrument of the first bank, and of its Percussion instrument. The targets whose
// cost follows that number pass over inputs above a cap, so that they run many inputs a
// second instead of a few: 128 instruments of 128 sounds are 16384 files or listings.
int32_t SoundsWalked(const uint8_t* ctl, std::size_t size);

// A bank's input as the targets over control and table files take it: a flags byte, the
// control data's length (16 bits, big-endian, cut to what follows), the control data, then
// the table data.
struct BankInput {
    uint8_t flags = 0;
    const uint8_t* ctl = nullptr;
    std::size_t ctlSize = 0;
    const uint8_t* tbl = nullptr;
    std::size_t tblSize = 0;
};
// False for an input too short to hold the head.
bool SplitBankInput(const uint8_t* data, std::size_t size, BankInput& in);

}  // namespace bh::fuzz
