#include "bank/listing.h"

#include "common/error.h"

namespace bh {

void ListControlFile(Session&, const std::string&, const LineSink&) {
    throw Error("not implemented");
}

}  // namespace bh
