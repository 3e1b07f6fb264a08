// Path texts the faces share: a path's name and folder, a name put into a folder, a path made
// absolute against the current folder. Only texts: nothing here looks at the disk but
// AbsolutePath, which asks for the current folder.
#pragma once

#include <string>

namespace bh {

// The name's last part, after the last folder separator the system knows ("/", and on Windows
// also "\" and ":").
std::string FileNameOf(const std::string& path);

// The path less its last part and the separator before it; "/" for a name in the root, empty
// for a bare name.
std::string FolderOf(const std::string& path);

// folder, a separator unless it ends in one, and name's last part.
std::string IntoFolder(const std::string& folder, const std::string& name);

// A relative path (leading "./" taken off) put under the current folder; an absolute one as it
// is.
std::string AbsolutePath(const std::string& path);

// Whether the path's extension ("ctl" for "b.CTL") is extension, whatever the letters' case.
bool HasExtension(const std::string& path, const std::string& extension);

}  // namespace bh
