// The temporary files of the OutputFiles alive right now, kept where a signal's handler can
// read them: fixed slots and atomic flags, nothing that allocates or locks. Only the file layer
// uses it.
#pragma once

#include <string>

namespace bh::temporaries {

// The slot that keeps path, or -1 when every slot is taken or the path is too long; such a file
// then stays behind after a signal, as it does after a kill.
int Add(const std::string& path) noexcept;
// Forgets the slot's path, unless a handler has taken it already.
void Drop(int slot) noexcept;
// Async-signal-safe: hands every path still kept to remove, each once, and takes it for good,
// so that no later Add can write over a name while remove reads it.
void TakeAll(void (*remove)(const char* path)) noexcept;

}  // namespace bh::temporaries
