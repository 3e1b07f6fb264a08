// Stands in for the decoder until it lands; the decoder's unit replaces this file.
#include "common/error.h"
#include "export/extract.h"

namespace bh {

std::optional<std::string> WriteDecodedSound(const SoundJob&) {
    throw Error("Decoding is not available");
}

}  // namespace bh
