#include "export/table_file.h"

#include <new>

#include "common/error.h"

namespace bh {

TableFile::TableFile(const std::string& path) : file_(File::OpenRead(path)) {
    size_ = file_.Size();
}

bool TableFile::Holds(const WaveTable& wave) const {
    // Summed in 64 bits, so that a stretch near the 2 GiB mark cannot wrap back inside.
    return wave.Base >= 0 && wave.Len >= 0 && int64_t{wave.Base} + wave.Len <= size_;
}

void TableFile::Check(const WaveTable& wave) {
    if (wave.Len < 0) throw IoError(io::kReadPastEof, file_.path());
    if (wave.Base < 0) {
        // A position before the start of the file: the seek reports the system's own code.
        file_.Seek(wave.Base);
        // A file layer that let it pass would still leave nothing sensible to read.
        throw IoError(io::kReadPastEof, file_.path());
    }
    if (wave.Len > 0 && int64_t{wave.Base} + wave.Len > size_)
        throw IoError(io::kReadPastEof, file_.path());
}

std::vector<uint8_t> TableFile::Read(const WaveTable& wave) {
    Check(wave);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(wave.Len));
    } catch (const std::bad_alloc&) {
        ThrowOutOfMemory();
    }
    file_.Seek(wave.Base);
    file_.ReadExact(buffer.data(), wave.Len);
    return buffer;
}

}  // namespace bh
