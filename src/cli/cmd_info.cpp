#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "bank/extent.h"
#include "bank/listing.h"
#include "bank/model.h"
#include "cli/cli.h"
#include "common/error.h"
#include "common/file.h"

namespace bh::cli {

namespace {

// The whole control file: the model follows offsets anywhere in it, not only in the first
// 64000 bytes that the listing reads.
std::vector<uint8_t> ReadWhole(const std::string& path) {
    File file = File::OpenRead(path);
    const int64_t size = file.Size();
    // Offsets are 32-bit: nothing past 2 GiB can be part of the tree.
    if (size > std::numeric_limits<int32_t>::max()) ThrowOutOfMemory();
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    } catch (const std::length_error&) {
        ThrowOutOfMemory();
    }
    constexpr int32_t kPiece = 1 << 20;
    for (int64_t done = 0; done < size;) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(kPiece, size - done));
        file.ReadExact(bytes.data() + done, n);
        done += n;
    }
    file.Close();
    return bytes;
}

}  // namespace

int Info(const Parsed& args, Output& out) {
    const std::string& path = args.operands[0];
    WarnUnlessBankFile(path, out);
    if (out.json()) {
        out.Doc()["path"] = path;
        const BankModel model = ReadBankModel(ReadWhole(path));
        if (args.Has("exact")) {
            const BankExtent extent = MeasureExact(model);
            out.Doc()["extent"] = {{"ctlLength", extent.ctlLength},
                                   {"tblLength", extent.tblLength}};
        }
        out.Doc()["model"] = BankModelJson(model);
        return kExitOk;
    }
    if (args.Has("exact")) {
        ListExtent(path, [&](const std::string& line) { out.Line(line); });
        return kExitOk;
    }
    Session session;
    ListControlFile(session, path, [&](const std::string& line) { out.Line(line); });
    return kExitOk;
}

}  // namespace bh::cli
