#include "api/serverFileManagement/Delete.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileId.h"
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

namespace {

// The folder holding the path, reached beneath its root, and the identity of the entry there
// (links not followed); nothing when the entry or a folder on the way is missing.
using FoundEntry = std::optional<std::pair<EntryRef, FileId>>;

utils::Result<FoundEntry> findEntry(const ServerFileManagement& sfm, const ValidPath& p) {
    auto entry = sfm.openEntry(p);
    if (!entry) {
        if (isNotFound(entry.error())) return FoundEntry();
        return entry.error();
    }
    struct stat st {};
    if (::fstatat(entry->dir.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return FoundEntry();
        return sysError("lstat", p.real, errno);
    }
    return FoundEntry(std::in_place, std::move(*entry), idOf(st));
}

}  // namespace

utils::Error ServerFileManagement::DeleteFile(const std::vector<std::string>& files) const {
    // Every path is checked before the first is removed, so a refused call removes nothing. The
    // check keeps each path and the identity of its entry, and the entry is reached again beneath
    // its root when it is removed: a missing one counts as removed, another one there is refused.
    std::vector<std::pair<ValidPath, FileId>> doomed;
    for (const auto& file : files) {
        auto p = GetValidatePath(file);
        if (!p) return p.error();
        if (p->empty()) continue;  // the root list: nothing to remove
        if (isRootItself(*p)) return utils::Error::plain(Err_RootPathProtected);
        auto found = findEntry(*this, *p);
        if (!found) return found.error();
        if (*found) doomed.emplace_back(std::move(*p), (*found)->second);
    }
    pathsChecked();
    for (const auto& [p, id] : doomed) {
        auto found = findEntry(*this, p);
        if (!found) return found.error();
        if (!*found) continue;  // removed with a folder chosen before it
        auto& [entry, now] = **found;
        if (now != id) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
        if (auto err = removeTree(entry.dir.get(), entry.name, p.real)) return err;
    }
    return {};
}

}  // namespace serverFileManagement
