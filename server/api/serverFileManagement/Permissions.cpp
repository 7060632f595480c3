#include "api/serverFileManagement/Permissions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileId.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {
namespace {

utils::Error setFailed(const utils::Error& cause) {
    return withDetail(Err_SetPermissionsFailed, cause.text());
}

// chmod through the descriptor's /proc entry: works for O_PATH descriptors, which fchmod refuses,
// and never looks the name up again.
int chmodFd(int fd, mode_t mode) {
    return ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
}

struct ChmodWalk {
    mode_t mode;
    std::set<std::pair<dev_t, ino_t>> branch;

    // Entries of the open folder, in name order, each folder before its entries. Links are never
    // followed (and cannot carry a mode of their own).
    utils::Error walk(int dirFd, const std::string& real) {
        struct stat self {};
        if (::fstat(dirFd, &self) != 0) return sysError("stat", real, errno);
        if (!branch.insert({self.st_dev, self.st_ino}).second) return {};  // a bind mount back up
        auto items = readDirItems(dirFd, real);
        if (!items) return items.error();
        std::sort(items->begin(), items->end(), [](const DirItem& a, const DirItem& b) { return a.name < b.name; });
        for (const DirItem& item : *items) {
            const std::string path = joinPath(real, item.name);
            struct stat st {};
            if (::fstatat(dirFd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sysError("lstat", path, errno);
            if (S_ISLNK(st.st_mode)) continue;
            if (S_ISDIR(st.st_mode)) {
                UniqueFd sub(::openat(dirFd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub || ::fchmod(sub.get(), mode) != 0) return sysError("chmod", path, errno);
                if (auto err = walk(sub.get(), path)) return err;
                continue;
            }
            UniqueFd node(::openat(dirFd, item.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!node || chmodFd(node.get(), mode) != 0) return sysError("chmod", path, errno);
        }
        return {};
    }
};

}  // namespace

utils::Result<mode_t> parsePermissions(std::string_view text) {
    const std::string reader = "strconv.ParseUint: parsing \"" + std::string(text) + "\": ";
    auto fail = [&](const char* why) {
        return withDetail(Err_InvalidPermissionsFormat, reader + why);
    };
    if (text.empty()) return fail("invalid syntax");
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '7') return fail("invalid syntax");
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return fail("value out of range");
    }
    return static_cast<mode_t>(value & 0777);
}

utils::Error ServerFileManagement::PermissionsFile(const std::vector<std::string>& files, std::string_view permissions,
                                                   bool recursive) const {
    auto mode = parsePermissions(permissions);
    if (!mode) return mode.error();
    // Every path is checked before the first is changed, so a refused call changes nothing; each
    // is opened again beneath its root when it is changed.
    struct Chosen {
        ValidPath path;
        FileId id;
        bool folder;
    };
    std::vector<Chosen> chosen;
    for (const auto& file : files) {
        auto p = GetValidatePath(file);
        if (!p) return p.error();
        if (p->empty()) return setFailed(sysError("chmod", "", ENOENT));
        auto fd = openBeneath(*p, O_PATH);
        if (!fd) return setFailed(fd.error());
        struct stat st {};
        if (::fstat(fd->get(), &st) != 0) return setFailed(sysError("stat", p->real, errno));
        const bool folder = S_ISDIR(st.st_mode);
        // A root's whole tree is never changed at once ("/" would be every file of the machine).
        if (recursive && folder && isRootItself(*p, fd->get())) return utils::Error::plain(Err_RootPathProtected);
        chosen.push_back(Chosen{std::move(*p), idOf(st), folder});
    }
    pathsChecked();
    for (const auto& [p, id, folder] : chosen) {
        auto fd = reopenChecked(p, id, O_PATH);
        if (!fd) return setFailed(fd.error());
        if (chmodFd(fd->get(), *mode) != 0) return setFailed(sysError("chmod", p.real, errno));
        if (!recursive || !folder) continue;
        UniqueFd dir(::openat(fd->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!dir) return setFailed(sysError("open", p.real, errno));
        ChmodWalk walk{*mode, {}};
        if (auto err = walk.walk(dir.get(), p.real)) return setFailed(err);
    }
    return {};
}

}  // namespace serverFileManagement
