// The system-independent part of File: buffers of any size in the pieces the backends take, and
// the one policy for files read whole.
#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/error.h"
#include "common/file.h"

namespace bh {
namespace {

// The backends count in int32_t; a gibibyte a call is as fast as any larger piece.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

void File::ReadAll(std::span<uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(kPiece, bytes.size() - done);
        ReadExact(bytes.data() + done, static_cast<int32_t>(n));
        done += n;
    }
}

void File::WriteAll(std::span<const uint8_t> bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(kPiece, bytes.size() - done);
        Write(bytes.data() + done, static_cast<int32_t>(n));
        done += n;
    }
}

int64_t WholeFileLimit(WholeFile kind) {
    switch (kind) {
        case WholeFile::Control:
        case WholeFile::SequenceBank:
            break;
    }
    return int64_t{8} << 20;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path, WholeFile kind, FileId* id) {
    File file = File::OpenRead(path);
    if (id) *id = file.Id();
    const int64_t size = file.Size();
    const int64_t limit = WholeFileLimit(kind);
    if (size > limit) throw Error(FileTooLarge(size, limit), path);
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    file.ReadAll(bytes);
    file.Close();
    return bytes;
}

}  // namespace bh
