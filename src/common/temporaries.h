// The temporary files of the OutputFiles alive right now, kept where a signal's handler can
// read them: fixed slots and atomic flags, nothing that allocates or locks. Only the file layer
// uses it.
#pragma once

#include <cstdint>
#include <string>

namespace bh::temporaries {

// The slot that keeps path, in folder (a handle of the backend's, -1 for none), or -1 when every
// slot is taken or the path is too long; such a file then stays behind after a signal, as it
// does after a kill.
int Add(intptr_t folder, const std::string& path) noexcept;
// Forgets the slot's path, unless a handler has taken it already.
void Drop(int slot) noexcept;
// Async-signal-safe: hands every path still kept to remove, each once, and takes it for good,
// so that no later Add can write over a name while remove reads it.
void TakeAll(void (*remove)(intptr_t folder, const char* path)) noexcept;

// While one lives, the signals that remove temporary files wait on this thread, so that none
// comes between a file's making and its Add, nor between its Drop and its rename or removal.
// The backend's part; on Windows, where the handler has a thread of its own, it holds nothing.
class HoldSignals {
  public:
    HoldSignals() noexcept;
    ~HoldSignals();
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;
};

}  // namespace bh::temporaries
