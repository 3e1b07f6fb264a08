// The one layer that talks to the operating system's files and directories. Every operation
// is checked and throws IoError with the code of the message table and the path it was given;
// paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace bh {

class File {
  public:
    // Existing files are always opened for reading only: nothing writes through them.
    static File OpenRead(const std::string& path);
    // Creates the file, or empties an existing one, for writing.
    static File Create(const std::string& path);

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();  // closes without a check: an error is already on its way

    bool IsOpen() const { return handle_ != kNoHandle; }
    // As given to OpenRead or Create; every IoError of this file carries it.
    const std::string& path() const { return path_; }

    // Reads up to n bytes; fewer only at the end of the file. Returns how many came.
    int32_t Read(void* buffer, int32_t n);
    // Reads exactly n bytes; fewer is "Lesen nach Dateiende (EOF)".
    void ReadExact(void* buffer, int32_t n);
    // Writes exactly n bytes; fewer is "Kapazität der Diskette/Festplatte erschöpft".
    void Write(const void* buffer, int32_t n);
    // Absolute position from the start; past the end is allowed, negative fails with the
    // system's own code.
    void Seek(int64_t position);
    int64_t Size();
    void Close();

  private:
    static constexpr intptr_t kNoHandle = -1;
    File(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    intptr_t handle_ = kNoHandle;
    std::string path_;
};

// Unchecked: a failure (the directory exists, say) only returns false and leaves nothing behind.
bool MakeDir(const std::string& path);
// Checked: a directory that does not exist, or a file in the way, is "Ungültiger Dateiname".
void ChangeDir(const std::string& path);
std::string CurrentDir();
bool FileExists(const std::string& path);

// The separator the system's paths use between folders.
char PathSeparator();

}  // namespace bh
