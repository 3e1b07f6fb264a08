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
    std::memset(dst, 0, static_cast<std::size_t>(n));
    if (position < 0 || position >= size_) return 0;
    int64_t groupStart = position & ~int64_t{3};
    int32_t lead = static_cast<int32_t>(position - groupStart);
    int64_t span = (static_cast<int64_t>(lead) + n + 3) & ~int64_t{3};
    int64_t available = std::min(span, size_ - groupStart);

    // Reuse one buffer across calls: the rip reads thousands of chunks through here.
    thread_local std::vector<uint8_t> groups;
    groups.assign(static_cast<std::size_t>(span), 0);
    file_.Seek(groupStart);
    file_.ReadExact(groups.data(), static_cast<int32_t>(available));
    ConvertByteOrder(groups.data(), groups.size(), mode_);

    // Only the image's last, partial group can hold bytes whose source lies past its end.
    int64_t end = std::min(position + n, size_);
    for (int64_t q = std::max(position, size_ & ~int64_t{3}); q < end; ++q) {
        int64_t source = (q & ~int64_t{3}) + SourceInGroup(static_cast<int32_t>(q & 3), mode_);
        if (source >= size_) {
            end = q;
            break;
        }
    }
    int64_t delivered = end - position;
    std::memcpy(dst, groups.data() + lead, static_cast<std::size_t>(delivered));
    return static_cast<int32_t>(delivered);
}

}  // namespace bh
