// Output that replaces an older file only once it is complete: written beside the final name,
// then renamed over it, so that an error half-way leaves the older file as it was.
#pragma once

#include <functional>
#include <string>

namespace bh {

// write receives the temporary path to create and fill; on an error the temporary file is
// removed and the error goes on.
void WriteReplacing(const std::string& path, const std::function<void(const std::string&)>& write);

}  // namespace bh
