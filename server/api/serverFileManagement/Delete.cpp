#include "api/serverFileManagement/Delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {

utils::Error removeTree(int dirFd, const std::string& name, const std::string& shownPath) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
    if (errno != EISDIR && errno != EPERM) return sysError("unlinkat", shownPath, errno);
    UniqueFd sub(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub) return sysError("unlinkat", shownPath, errno == ENOTDIR ? EPERM : errno);
    auto items = readDirItems(sub.get(), shownPath);
    if (!items) return items.error();
    for (const DirItem& item : *items)
        if (auto err = removeTree(sub.get(), item.name, joinPath(shownPath, item.name))) return err;
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
        return sysError("unlinkat", shownPath, errno);
    return {};
}

utils::Error ServerFileManagement::DeleteFile(const std::vector<std::string>& files) const {
    // Every path is checked before the first is removed, so a refused call removes nothing.
    std::vector<std::pair<EntryRef, std::string>> doomed;  // the entry and its path
    for (const auto& file : files) {
        auto p = GetValidatePath(file);
        if (!p) return p.error();
        if (p->empty()) continue;  // the root list: nothing to remove
        if (isRootItself(*p)) return utils::Error::plain(Err_RootPathProtected);
        auto entry = openEntry(*p);
        if (!entry) {
            if (isNotFound(entry.error())) continue;  // a missing folder on the way: nothing to remove
            return entry.error();
        }
        doomed.emplace_back(std::move(*entry), p->real);
    }
    for (const auto& [entry, shown] : doomed)
        if (auto err = removeTree(entry.dir.get(), entry.name, shown)) return err;
    return {};
}

}  // namespace serverFileManagement
