#include "bank/session.h"

#include <algorithm>

#include "common/file.h"

namespace bh {

FileId LoadControlFile(Session& session, const std::string& path) {
    File file = File::OpenRead(path);
    const FileId id = file.Id();
    int32_t got = file.Read(session.CtlImage.data(), kCtlImageSize);
    std::fill(session.CtlImage.begin() + got, session.CtlImage.end(), uint8_t{0});
    file.Close();
    session.current = Records{};
    return id;
}

}  // namespace bh
