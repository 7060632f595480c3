#pragma once
// Reading a folder's entries from a descriptor ("." and ".." left out).
#include <dirent.h>

#include <string>
#include <vector>

#include "utils/Error.h"

namespace serverFileManagement {

struct DirItem {
    std::string name;
    unsigned char type = DT_UNKNOWN;  // d_type
};

// All entries of the folder open as `dirFd` (a readable O_DIRECTORY descriptor);
// `shownPath` names it in a failure.
utils::Result<std::vector<DirItem>> readDirItems(int dirFd, const std::string& shownPath);

}  // namespace serverFileManagement
