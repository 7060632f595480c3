/*
 * Reads a folder's entries through the shared reader and turns its error number into a failure
 * naming that folder.
 */
#include "api/serverFileManagement/DirReader.h"

#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {

utils::Result<std::vector<DirItem>> readDirItems(int dirFd, const std::string& shownPath) {
    std::vector<DirItem> items;
    if (int err = utils::readDirEntries(dirFd, items)) return sysError("readdirent", shownPath, err);
    return items;
}

}  // namespace serverFileManagement
