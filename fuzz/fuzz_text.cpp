// The integer-from-text rule and the found-bank line reader over arbitrary text.
#include <string>

#include "common/error.h"
#include "common/text.h"
#include "rom/rip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        bh::StrToInt(text);
    } catch (const bh::Error&) {
    }
    try {
        bh::ReadFoundBankLine(text);
    } catch (const bh::Error&) {
    }
    return 0;
}
