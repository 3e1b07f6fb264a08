#include "rom/rip.h"

#include "common/error.h"

namespace bh {

FoundBank ReadFoundBankLine(const std::string&) {
    throw Error("not implemented");
}
std::string RipFileName(int32_t, const std::string&, const std::string&) {
    throw Error("not implemented");
}
void CopyRomStretch(const std::string&, const std::string&, int32_t, int32_t, int32_t) {
    throw Error("not implemented");
}

}  // namespace bh
