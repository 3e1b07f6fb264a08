// Reads stretches of a ROM image as the big-endian image, whatever its byte order: the
// conversion always follows the image's own groups of four, counted from image offset 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"

namespace bh {

class ImageReader {
  public:
    ImageReader(const std::string& path, int32_t mode);

    int64_t Size() const { return size_; }

    // Fills dst with the n big-endian bytes from position on and returns how many were
    // delivered: the bytes before the first one whose source lies past the image's end.
    // The bytes after those are zero.
    int32_t Read(int64_t position, uint8_t* dst, int32_t n);

    FileId Id() { return file_.Id(); }
    void Close() { file_.Close(); }

  private:
    int32_t ReadGroups(int64_t position, uint8_t* dst, int32_t n);

    File file_;
    int32_t mode_;
    int64_t size_;
    int64_t filePosition_ = -1;  // where the file stands, once a read has set it
    std::vector<uint8_t> groups_;
};

}  // namespace bh
