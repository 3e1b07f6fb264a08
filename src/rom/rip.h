// The Rip command's core: a found-bank line back into numbers, default file names, and the
// copy of one stretch of the image into a file.
#pragma once

#include <cstdint>
#include <string>

namespace bh {

struct FoundBank {
    int64_t Offset = 0;  // images reach past 4 GiB
    int32_t CtlLength = 0;
    int32_t TblLength = 0;
    // Lines of the exact search say where the table lies, and whether it was only assumed
    // to lie there.
    bool HasTableAt = false;
    int64_t TableAt = 0;
    bool TableAssumed = false;
};

// Reads the three numbers of a found-bank line by its labels, so that fields which grew past
// their minimum width still read right. A field that is not "$" and hexadecimal digits throws
// "'text' ist kein gültiger Integerwert". The found offset is an unsigned image offset of up to
// 63 bits, as the search writes it for banks past 2 and 4 GiB; the lengths follow the integer
// rule of 32 bits. The fourth field, "  Table at : $", is read when the line has one (its
// " (assumed)" aside), as an image offset like the found one.
FoundBank ReadFoundBankLine(const std::string& line);

// Where the bank's table stretch begins: where the line says, or right behind the control
// stretch.
int64_t TableOffset(const FoundBank& bank);

// A found line's offset field: "$" and up to 15 hexadecimal digits, or else the integer rule
// with its error.
int64_t ReadImageOffset(const std::string& text);

// StripExtension(imagePath) + "[" + index in hex, at least two digits + "]." + extension.
std::string RipFileName(int32_t index, const std::string& imagePath, const std::string& extension);

// Writes length bytes of the big-endian image from offset on into destPath, in 16000-byte
// chunks, through an OutputFile: destPath is replaced only once the whole stretch is written,
// and never when it leads to the image itself. A stretch past the image's end fails with
// "Lesen nach Dateiende (EOF)" and leaves destPath as it was.
void CopyRomStretch(const std::string& imagePath, const std::string& destPath, int64_t offset,
                    int32_t length, int32_t byteOrderMode);

}  // namespace bh
