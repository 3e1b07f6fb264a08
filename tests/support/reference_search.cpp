#include "support/reference_search.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "bank/session.h"
#include "common/error.h"
#include "common/file.h"
#include "rom/byte_order.h"
#include "rom/exact.h"
#include "rom/image_reader.h"
#include "rom/search.h"

namespace bh::test {

namespace {

void Fail(SearchOutcome& out, const Error& e) {
    out.failed = true;
    out.error = e.what();
    if (const auto* io = dynamic_cast<const IoError*>(&e)) out.errorCode = io->code();
}

}  // namespace

SearchOutcome ReferenceSearch(const std::string& path, const CtlBytes& before, int32_t modeBefore,
                              int64_t maxSize, ReferenceMeasure measure, int32_t maxCandidates) {
    SearchOutcome out;
    out.ctlImage = before;
    out.byteOrderMode = modeBefore;
    try {
        const int32_t mode = DetectByteOrder(path);
        out.byteOrderMode = mode;
        ImageReader image(path, mode);
        if (image.Size() > maxSize) {
            out.failed = true;
            out.error = "too large";
            return out;
        }
        // The image as big-endian bytes, zeros from the first byte it cannot deliver, and
        // room for a whole CtlImage behind its last position.
        const auto size = static_cast<int32_t>(image.Size());
        std::vector<uint8_t> be(static_cast<std::size_t>(size) + kCtlImageSize + 8, 0);
        const int32_t delivered = image.Read(0, be.data(), size + 8);
        auto byteAt = [&](int64_t i) { return be[static_cast<std::size_t>(i)]; };
        auto measured = [&](int64_t i) {
            const int32_t bankCount = (byteAt(i + 2) << 8) | byteAt(i + 3);
            uint32_t firstBank = 0;
            for (int k = 4; k < 8; ++k) firstBank = (firstBank << 8) | byteAt(i + k);
            return bankCount == 1 && firstBank < static_cast<uint32_t>(kCtlImageSize);
        };
        if (maxCandidates < INT32_MAX) {
            int32_t candidates = 0;
            for (int64_t i = 0; i < delivered; ++i) {
                if (byteAt(i) == 0x42 && byteAt(i + 1) == 0x31 && measured(i) &&
                    ++candidates > maxCandidates) {
                    out.failed = true;
                    out.error = "too many candidates";
                    return out;
                }
            }
        }

        Records records;
        int32_t found = 0;
        int64_t last = -1;
        for (int64_t i = 0; i < delivered; ++i) {
            if (byteAt(i) != 0x42 || byteAt(i + 1) != 0x31) continue;
            last = i;
            if (!measured(i)) continue;
            std::memcpy(out.ctlImage.data(), be.data() + i, kCtlImageSize);
            int32_t ctlLength = 0;
            int32_t tblLength = 0;
            if (measure == ReferenceMeasure::Plain) {
                MeasureBank(CtlView(out.ctlImage), records, ctlLength, tblLength);
            } else {
                MeasureExtent(CtlView(out.ctlImage), ctlLength, tblLength);
            }
            out.lines.push_back(FoundBankLine(static_cast<int32_t>(i), ctlLength, tblLength));
            ++found;
        }
        // CtlImage ends up holding the last candidate examined, accepted or not.
        if (last >= 0) std::memcpy(out.ctlImage.data(), be.data() + last, kCtlImageSize);
        image.Close();
        if (found == 0) out.lines.push_back(kNoBankFound);
        out.found = found;
    } catch (const Error& e) {
        Fail(out, e);
    }
    return out;
}

SearchOutcome RealSearch(const std::string& path, const CtlBytes& before, int32_t modeBefore) {
    SearchOutcome out;
    auto session = std::make_unique<Session>();
    session->CtlImage = before;
    out.byteOrderMode = modeBefore;
    try {
        out.found = SearchImage(
            *session, path, [&](const std::string& line) { out.lines.push_back(line); },
            &out.byteOrderMode);
    } catch (const Error& e) {
        Fail(out, e);
    }
    out.ctlImage = session->CtlImage;
    return out;
}

namespace {

std::string ExactText(const ExactBank& bank) {
    return ExactBankLine(bank) + " evidence " +
           std::to_string(static_cast<int>(bank.table.evidence)) + " " + bank.tableReason;
}

}  // namespace

std::vector<std::string> ReferenceExactLines(const std::string& path, int64_t maxSize) {
    std::vector<std::string> lines;
    try {
        const int32_t mode = DetectByteOrder(path);
        if (File::OpenRead(path).Size() > maxSize) return {"too large"};
        const std::vector<uint8_t> image = ReadWholeImage(path, mode);
        FindBanksExact(ByteView(image),
                       [&](const ExactBank& bank) { lines.push_back(ExactText(bank)); });
    } catch (const Error& e) {
        lines.push_back(std::string("error: ") + e.what());
    }
    return lines;
}

std::vector<std::string> RealExactLines(const std::string& path, bool map, int64_t window) {
    std::vector<std::string> lines;
    try {
        const int32_t mode = DetectByteOrder(path);
        FindBanksExact(
            path, mode, [&](const ExactBank& bank) { lines.push_back(ExactText(bank)); },
            ExactReading{.window = window, .map = map});
    } catch (const Error& e) {
        lines.push_back(std::string("error: ") + e.what());
    }
    return lines;
}

std::string Difference(const SearchOutcome& real, const SearchOutcome& reference) {
    if (real.failed != reference.failed || real.error != reference.error ||
        real.errorCode != reference.errorCode) {
        return "error \"" + real.error + "\" against \"" + reference.error + "\"";
    }
    if (real.byteOrderMode != reference.byteOrderMode) return "ByteOrderMode";
    if (real.found != reference.found) {
        return "found " + std::to_string(real.found) + " against " +
               std::to_string(reference.found);
    }
    const std::size_t lines = std::min(real.lines.size(), reference.lines.size());
    for (std::size_t k = 0; k < lines; ++k) {
        if (real.lines[k] != reference.lines[k]) {
            return "line " + std::to_string(k) + " \"" + real.lines[k] + "\" against \"" +
                   reference.lines[k] + "\"";
        }
    }
    if (real.lines.size() != reference.lines.size()) {
        return std::to_string(real.lines.size()) + " lines against " +
               std::to_string(reference.lines.size());
    }
    // Equal is the common case, and memcmp finds it far sooner than an element loop.
    if (std::memcmp(real.ctlImage.data(), reference.ctlImage.data(), real.ctlImage.size()) == 0) {
        return {};
    }
    auto mismatch =
        std::mismatch(real.ctlImage.begin(), real.ctlImage.end(), reference.ctlImage.begin());
    if (mismatch.first != real.ctlImage.end()) {
        return "CtlImage at " + std::to_string(mismatch.first - real.ctlImage.begin());
    }
    return {};
}

}  // namespace bh::test
