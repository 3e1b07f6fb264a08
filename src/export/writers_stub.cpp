#include "common/error.h"
#include "export/aifc.h"
#include "export/wav.h"

namespace bh {

void WriteWav(const WavParams&, const std::string&) {
    throw Error("not implemented");
}
void WriteAifc(const AifcParams&, const std::string&) {
    throw Error("not implemented");
}

}  // namespace bh
