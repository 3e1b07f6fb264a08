// The Rip command's core: a found-bank line back into numbers, default file names, and the
// copy of one stretch of the image into a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bh {

struct FoundBank {
    int64_t Offset = 0;  // images reach past 4 GiB
    int32_t CtlLength = 0;
    int32_t TblLength = 0;
    // Lines of the exact search say where the table lies, and whether it was only assumed
    // to lie there.
    std::optional<int64_t> TableAt;
    bool TableAssumed = false;
    // The user gave the table's place by hand (" (set)" after the field).
    bool TableSet = false;
    // For an assumed table, why its place could not be told for sure: a sentence for a
    // tooltip or a JSON value beside the line. Empty otherwise; lines do not carry it.
    std::string TableReason;
};

// Reads the three numbers of a found-bank line by its labels, so that fields which grew past
// their minimum width still read right. A field that is not "$" and hexadecimal digits throws
// "'text' ist kein gültiger Integerwert". The found offset is an unsigned image offset of up to
// 63 bits, as the search writes it for banks past 2 and 4 GiB; the lengths follow the integer
// rule of 32 bits. The fourth field, "  Table at : $", is read when the line has one (its
// " (assumed)" or " (set)" aside), as an image offset like the found one.
FoundBank ReadFoundBankLine(const std::string& line);

// The found-bank line with its table placed by hand: any fourth field it had is replaced by
// "  Table at : $" + at least 8 hex digits + " (set)". The lengths stay as measured.
std::string WithTableAt(const std::string& foundLine, uint64_t tableOffset);

// An offset as a user types it: "$HEX", "0xHEX" (either case) or decimal digits, blanks around
// it allowed; none for anything else or for a value past 2^63 - 1.
std::optional<uint64_t> ParseOffsetText(std::string_view text);

// Before anything of a bank is written: a line that says where its table lies (exact or set
// by hand) must have the whole table stretch inside the image, or the rip of that line ends
// here with an Error naming the place. Lines of the fixed measure are copied as they always
// were, and fail in their copy.
void CheckBankStretches(const std::string& imagePath, const FoundBank& bank);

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
