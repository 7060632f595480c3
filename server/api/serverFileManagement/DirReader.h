#pragma once
// Reading a folder's entries from a descriptor ("." and ".." left out).
#include <string>
#include <vector>

#include "utils/DirEntries.h"
#include "utils/Error.h"

namespace serverFileManagement {

using DirItem = utils::DirEntry;

// All entries of the folder open as `dirFd` (a readable O_DIRECTORY descriptor);
// `shownPath` names it in a failure.
utils::Result<std::vector<DirItem>> readDirItems(int dirFd, const std::string& shownPath);

}  // namespace serverFileManagement
