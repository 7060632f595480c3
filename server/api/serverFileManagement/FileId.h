#pragma once
// Identity of a file on this machine: (device, inode). Two paths name the same file exactly when
// their identities are equal, whatever links or bind mounts lie between them.
#include <sys/stat.h>

#include <set>
#include <utility>

namespace serverFileManagement {

using FileId = std::pair<dev_t, ino_t>;
using FileIdSet = std::set<FileId>;

inline FileId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

}  // namespace serverFileManagement
