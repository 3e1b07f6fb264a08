#include "export/extract.h"

#include "common/error.h"

namespace bh {

int32_t ExtractSamples(Session&, const std::string&, const std::string&, const ExtractOptions&,
                       const ExtractSinks&) {
    throw Error("not implemented");
}

}  // namespace bh
