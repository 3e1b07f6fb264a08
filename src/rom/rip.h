// The Rip command's core: a found-bank line back into numbers, default file names, and the
// copy of one stretch of the image into a file.
#pragma once

#include <cstdint>
#include <string>

namespace bh {

struct FoundBank {
    int32_t Offset = 0;
    int32_t CtlLength = 0;
    int32_t TblLength = 0;
    // Lines of the exact search say where the table lies.
    bool HasTableAt = false;
    int32_t TableAt = 0;
};

// Reads the three numbers of a found-bank line by its labels, so that fields which grew past
// their minimum width still read right, and the fourth, "  Table at : $", when the line has
// one (its " (assumed)" aside). A field that is not "$" and hexadecimal digits throws
// "'text' ist kein gültiger Integerwert".
FoundBank ReadFoundBankLine(const std::string& line);

// Where the bank's table stretch begins: where the line says, or right behind the control
// stretch.
int32_t TableOffset(const FoundBank& bank);

// StripExtension(imagePath) + "[" + index in hex, at least two digits + "]." + extension.
std::string RipFileName(int32_t index, const std::string& imagePath, const std::string& extension);

// Writes length bytes of the big-endian image from offset on into destPath, in 16000-byte
// chunks; a stretch past the image's end fails with "Lesen nach Dateiende (EOF)" after the
// whole chunks before it were written.
void CopyRomStretch(const std::string& imagePath, const std::string& destPath, int32_t offset,
                    int32_t length, int32_t byteOrderMode);

}  // namespace bh
