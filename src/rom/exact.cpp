#include "rom/exact.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/error.h"
#include "rom/byte_order.h"
#include "rom/image_reader.h"
#include "rom/search.h"

namespace bh {

FoundBank AsFoundBank(const ExactBank& bank) {
    FoundBank found;
    found.Offset = bank.offset;
    // Lengths past 2 GiB come only from offsets that wrap; the line shows their 32 bits.
    found.CtlLength = static_cast<int32_t>(bank.extent.ctlLength);
    found.TblLength = static_cast<int32_t>(bank.extent.tblLength);
    found.HasTableAt = true;
    found.TableAt = bank.table.offset;
    found.TableAssumed = bank.table.evidence == TableEvidence::Assumed;
    return found;
}

std::string BankLine(const FoundBank& bank) {
    std::string line = FoundBankLine(bank.Offset, bank.CtlLength, bank.TblLength);
    if (!bank.HasTableAt) return line;
    line += "  Table at : $" + Hex(static_cast<uint64_t>(bank.TableAt), 8);
    if (bank.TableAssumed) line += " (assumed)";
    return line;
}

std::string ExactBankLine(const ExactBank& bank) {
    return BankLine(AsFoundBank(bank));
}

namespace {

constexpr int32_t kReadChunk = 1 << 22;

// The checks the Search command puts a candidate to, so that both modes list the same banks:
// exactly one bank, whose offset lies inside the 64000 bytes the search loads (taken unsigned).
bool Accepted(ByteView rest) {
    return ReadBE16(rest, 2) == 1 &&
           static_cast<uint32_t>(ReadBE32(rest, 4)) < static_cast<uint32_t>(kCtlImageSize);
}

// Where the default rip takes the table: right behind the control length that the fixed amounts
// measure. Images laid out by that measure hold their table there, off any 16-byte segment.
int64_t DefaultTableAt(ByteView rest, std::size_t offset) {
    CtlBytes window{};
    std::copy_n(rest.begin(), std::min<std::size_t>(rest.size(), window.size()), window.begin());
    int32_t ctlLength = 0;
    int32_t tblLength = 0;
    MeasureExtent(CtlView(window), ctlLength, tblLength);
    return static_cast<int64_t>(offset) + ctlLength;
}

}  // namespace

int32_t FindBanksExact(ByteView image, const std::function<void(const ExactBank&)>& found) {
    int32_t count = 0;
    const std::size_t size = image.size();
    for (std::size_t i = 0; i + 1 < size; ++i) {
        // The scan of the Search command finds the pairs faster; here each bank's walk and
        // locating cost far more than the scan.
        const auto* hit =
            static_cast<const uint8_t*>(std::memchr(image.data() + i, 0x42, size - i - 1));
        if (hit == nullptr) break;
        i = static_cast<std::size_t>(hit - image.data());
        if (image[i + 1] != 0x31) continue;
        const ByteView rest = image.subspan(i);
        if (!Accepted(rest)) continue;
        ExactBank bank;
        bank.offset = static_cast<int64_t>(i);
        const BankModel model = ReadBankModel(rest);
        bank.extent = MeasureExact(model);
        bank.table =
            LocateTable(image, model, bank.offset, bank.extent.ctlLength, DefaultTableAt(rest, i));
        found(bank);
        ++count;
    }
    return count;
}

std::vector<uint8_t> ReadWholeImage(const std::string& path, int32_t mode) {
    ImageReader reader(path, mode);
    const int64_t size = reader.Size();
    if (static_cast<uint64_t>(size) > std::numeric_limits<std::size_t>::max() / 2) {
        ThrowOutOfMemory();
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    int64_t delivered = 0;
    while (delivered < size) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kReadChunk, size - delivered));
        const int32_t got = reader.Read(delivered, bytes.data() + delivered, n);
        delivered += got;
        if (got < n) break;
    }
    // In modes 2 to 4 the bytes of a last partial group that come from past the end are not
    // part of the image.
    bytes.resize(static_cast<std::size_t>(delivered));
    reader.Close();
    return bytes;
}

int32_t FindBanksExact(Session& session, const std::string& imagePath, const FoundBankSink& found) {
    session.ByteOrderMode = DetectByteOrder(imagePath);
    const std::vector<uint8_t> image = ReadWholeImage(imagePath, session.ByteOrderMode);
    return FindBanksExact(image, [&](const ExactBank& bank) { found(AsFoundBank(bank)); });
}

int32_t SearchImageExact(Session& session, const std::string& imagePath, const LineSink& addLine) {
    const int32_t found =
        FindBanksExact(session, imagePath, [&](const FoundBank& bank) { addLine(BankLine(bank)); });
    if (found == 0) addLine(kNoBankFound);
    return found;
}

}  // namespace bh
