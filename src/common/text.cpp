#include "common/text.h"

#include "common/error.h"

namespace bh {

std::string Dec(int64_t value) {
    return std::to_string(value);
}

std::string Hex(uint64_t value, int minDigits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(out.size()) < minDigits) out.insert(0, minDigits - out.size(), '0');
    return out;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
    auto bad = [&]() -> Error { return Error(NotAnInteger(text)); };
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) throw bad();

    if (text[i] == '$') {
        ++i;
        if (i == text.size()) throw bad();
        uint64_t value = 0;
        for (; i < text.size(); ++i) {
            int d = HexDigit(text[i]);
            if (d < 0) throw bad();
            value = value * 16 + static_cast<uint64_t>(d);
            if (value > 0xFFFFFFFFull) throw bad();
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }

    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) throw bad();
    uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') throw bad();
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) throw bad();
    }
    int64_t signedValue = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return static_cast<int32_t>(signedValue);
}

std::string StripExtension(const std::string& path) {
    std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos) return path;
    if (path.find_first_of("\\:/", dot) != std::string::npos) return path;
    return path.substr(0, dot);
}

}  // namespace bh
