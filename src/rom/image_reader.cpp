#include "rom/image_reader.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rom/byte_order.h"

namespace bh {

ImageReader::ImageReader(const std::string& path, int32_t mode)
    : file_(File::OpenRead(path)), mode_(mode), size_(file_.Size()) {}

int32_t ImageReader::Read(int64_t position, uint8_t* dst, int32_t n) {
    if (n <= 0) return 0;
    try {
        return ReadGroups(position, dst, n);
    } catch (...) {
        // A failed read leaves nothing of the image behind in the caller's buffer.
        std::memset(dst, 0, static_cast<std::size_t>(n));
        filePosition_ = -1;
        throw;
    }
}

int32_t ImageReader::ReadGroups(int64_t position, uint8_t* dst, int32_t n) {
    if (position < 0 || position >= size_) {
        std::memset(dst, 0, static_cast<std::size_t>(n));
        return 0;
    }
    int64_t groupStart = position & ~int64_t{3};
    int32_t lead = static_cast<int32_t>(position - groupStart);
    int64_t span = (static_cast<int64_t>(lead) + n + 3) & ~int64_t{3};
    int64_t available = std::min(span, size_ - groupStart);

    // Whole groups go straight into the caller's buffer, as every block of the search does;
    // other stretches pass through a buffer that is kept from call to call, since the rip reads
    // thousands of chunks through here.
    uint8_t* groups = dst;
    if (lead != 0 || span != n) {
        groups_.resize(static_cast<std::size_t>(span));
        groups = groups_.data();
    }
    // Reads that follow on from the last one need no seek.
    if (filePosition_ != groupStart) file_.Seek(groupStart);
    file_.ReadExact(groups, static_cast<int32_t>(available));
    filePosition_ = groupStart + available;
    std::memset(groups + available, 0, static_cast<std::size_t>(span - available));
    ConvertByteOrder(groups, static_cast<std::size_t>(span), mode_);

    // Only the image's last, partial group can hold bytes whose source lies past its end.
    int64_t end = std::min(position + n, size_);
    for (int64_t q = std::max(position, size_ & ~int64_t{3}); q < end; ++q) {
        int64_t source = (q & ~int64_t{3}) + SourceInGroup(static_cast<int32_t>(q & 3), mode_);
        if (source >= size_) {
            end = q;
            break;
        }
    }
    const auto delivered = static_cast<int32_t>(end - position);
    if (groups != dst) std::memcpy(dst, groups + lead, static_cast<std::size_t>(delivered));
    std::memset(dst + delivered, 0, static_cast<std::size_t>(n - delivered));
    return delivered;
}

}  // namespace bh
