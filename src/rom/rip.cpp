#include "rom/rip.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/file.h"
#include "common/text.h"
#include "rom/image_reader.h"

namespace bh {

namespace {

constexpr int32_t kChunkSize = 16000;

// The labels as the search writes them, the blanks before "Ctl" and "Tbl" included, so that a
// field's text ends where the next label begins.
constexpr const char* kLabels[4] = {"Found : $", "  Ctl : $", "  Tbl : $", "  Table at : $"};
constexpr const char* kAssumed = " (assumed)";
constexpr const char* kSet = " (set)";

bool EndsWith(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

// "$" and up to 15 hexadecimal digits: the found field widens past its 8 digits for images of
// 4 GiB and more, and an offset is never negative.
int64_t ReadImageOffset(const std::string& text) {
    int64_t value = 0;
    bool good = text.size() >= 2 && text.size() <= 16 && text[0] == '$';
    for (std::size_t i = 1; good && i < text.size(); ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        good = d >= 0;
        value = value * 16 + d;
    }
    // Anything else reads as the integer rule reads it, errors and all.
    return good ? value : StrToInt(text);
}

FoundBank ReadFoundBankLine(const std::string& line) {
    std::size_t start[4];
    std::size_t from = 0;
    for (int k = 0; k < 4; ++k) {
        start[k] = line.find(kLabels[k], from);
        if (start[k] != std::string::npos) from = start[k] + std::strlen(kLabels[k]);
    }
    // Each field is its label's "$" and what follows up to the next label or the line's end;
    // a missing label leaves an empty field, which the integer rule rejects like any bad text.
    auto field = [&](int k) -> std::string {
        if (start[k] == std::string::npos) return "";
        std::size_t begin = start[k] + std::strlen(kLabels[k]) - 1;
        std::size_t end = line.size();
        for (int next = k + 1; next < 4; ++next) {
            if (start[next] != std::string::npos) {
                end = start[next];
                break;
            }
        }
        return line.substr(begin, end - begin);
    };
    FoundBank bank;
    bank.Offset = ReadImageOffset(field(0));
    bank.CtlLength = StrToInt(field(1));
    bank.TblLength = StrToInt(field(2));
    if (start[3] != std::string::npos) {
        std::string table = field(3);
        if (EndsWith(table, kAssumed)) {
            table.resize(table.size() - std::strlen(kAssumed));
            bank.TableAssumed = true;
        } else if (EndsWith(table, kSet)) {
            table.resize(table.size() - std::strlen(kSet));
            bank.TableSet = true;
        }
        bank.HasTableAt = true;
        bank.TableAt = ReadImageOffset(table);
    }
    return bank;
}

std::string WithTableAt(const std::string& foundLine, uint64_t tableOffset) {
    std::string line = foundLine.substr(0, foundLine.find(kLabels[3]));
    return line + kLabels[3] + Hex(tableOffset, 8) + kSet;
}

std::optional<uint64_t> ParseOffsetText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
    uint64_t value = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) return std::nullopt;
        const auto digit = static_cast<uint64_t>(d);
        if (value > (kMax - digit) / static_cast<uint64_t>(base)) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + digit;
    }
    return value;
}

void CheckBankStretches(const std::string& imagePath, const FoundBank& bank) {
    if (!bank.HasTableAt) return;
    const int64_t size = File::OpenRead(imagePath).Size();
    auto check = [&](bool table, int64_t at, int64_t length) {
        if (at >= 0 && length >= 0 && at <= size && length <= size - at) return;
        throw Error(StretchPastImage(table, static_cast<uint64_t>(at), length, size), imagePath);
    };
    check(false, bank.Offset, bank.CtlLength);
    check(true, bank.TableAt, bank.TblLength);
}

int64_t TableOffset(const FoundBank& bank) {
    return bank.HasTableAt ? bank.TableAt : bank.Offset + bank.CtlLength;
}

std::string RipFileName(int32_t index, const std::string& imagePath, const std::string& extension) {
    // All the index's digits, not just two, so that line 256 does not take line 0's names.
    return StripExtension(imagePath) + "[" + Hex(static_cast<uint32_t>(index), 2) + "]." +
           extension;
}

void CopyRomStretch(const std::string& imagePath, const std::string& destPath, int64_t offset,
                    int32_t length, int32_t byteOrderMode) {
    ImageReader image(imagePath, byteOrderMode);
    const FileId source = image.Id();
    if (offset < 0) {
        // The reader never seeks before the image's start; the seek that the copy begins with
        // reports such a position with the system's own code.
        File::OpenRead(imagePath).Seek(offset);
        throw IoError(io::kReadPastEof, imagePath);
    }
    // A negative length cannot be read at all; failing before the destination is created keeps
    // a file of that name as it was.
    if (length < 0) throw IoError(io::kReadPastEof, imagePath);

    OutputFile dest = OutputFile::Create(destPath, std::span(&source, 1));
    std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min(length, kChunkSize)));
    int64_t position = offset;
    int32_t left = length;
    while (left > 0) {
        int32_t n = std::min(left, kChunkSize);
        // A stretch past the image's end fails before its chunk is written; the temporary
        // file goes, and an older file of the destination's name stays as it was.
        if (image.Read(position, chunk.data(), n) < n) {
            throw IoError(io::kReadPastEof, imagePath);
        }
        dest.Write(chunk.data(), n);
        position += n;
        left -= n;
    }
    dest.Commit();
    image.Close();
}

}  // namespace bh
