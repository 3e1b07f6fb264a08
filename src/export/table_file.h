// A table file opened once for a run: each wave table's stretch is checked against the file's
// size before any memory is taken for it, since Base and Len are untrusted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/records.h"
#include "common/file.h"

namespace bh {

class TableFile {
  public:
    explicit TableFile(const std::string& path);

    int64_t Size() const { return size_; }
    // The file's identity, so that no output of the run can be the table itself.
    FileId Id() { return file_.Id(); }
    // Whether the whole stretch lies inside the file (an empty stretch at any Base >= 0 does).
    bool Holds(const WaveTable& wave) const;
    // Throws what reading the stretch would: a negative Base fails with the system's seek
    // code, a negative Len or a stretch past the end with "Lesen nach Dateiende (EOF)".
    void Check(const WaveTable& wave);
    // The Len bytes from Base, with one seek and one read, after Check.
    std::vector<uint8_t> Read(const WaveTable& wave);
    void Close() { file_.Close(); }

  private:
    File file_;
    int64_t size_ = 0;
};

}  // namespace bh
