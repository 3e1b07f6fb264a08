// Number and path texts shared by every command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace bh {

// Where a command's lines go: a list box in the window, stdout in the CLI, a vector in tests.
using LineSink = std::function<void(const std::string& line)>;

// "-" for negative values, then the digits; no leading zeros or blanks.
std::string Dec(int64_t value);

// Upper-case digits of the value, padded with "0" to minDigits. A signed 32-bit value is shown
// as unsigned 32-bit: the callers cast it to uint32_t first.
std::string Hex(uint64_t value, int minDigits);

// Leading blanks, then "$" and hexadecimal digits (fitting 32 bits, taken as signed), or an
// optional sign and decimal digits (fitting int32_t); nothing may follow. Anything else throws
// "'text' ist kein gültiger Integerwert".
int32_t StrToInt(const std::string& text);

// The path less its extension: the text from the last "." on, unless a separator ("\", ":" or
// "/") follows that ".".
std::string StripExtension(const std::string& path);

}  // namespace bh
