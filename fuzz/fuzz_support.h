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

// Removes everything in the scratch folder but the folder itself.
void ClearScratch();

}  // namespace bh::fuzz
