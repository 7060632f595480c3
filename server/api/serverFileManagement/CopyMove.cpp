#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/serverFileManagement/Beneath.h"
#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/Delete.h"
#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileId.h"
#include "api/serverFileManagement/FileWrite.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {

namespace {

utils::Error plain(std::string text) { return utils::Error::plain(std::move(text)); }

// Every folder from `dirFd` up to "/": a source folder found among them would be copied into
// itself.
FileIdSet folderAndAncestors(int dirFd) {
    FileIdSet ids;
    UniqueFd cur(::fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
    while (cur) {
        struct stat st {};
        if (::fstat(cur.get(), &st) != 0 || !ids.insert(idOf(st)).second) break;
        cur = UniqueFd(::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return ids;
}

// One copy of a file or folder tree into a destination folder. Links inside the tree are
// followed only while they stay beneath the source's root; special files are left out. With
// `checkOnly` the tree is walked the same way and only the targets already on disk are looked
// at, links not followed, for what the copy would refuse there: nothing is written.
struct CopyTree {
    const ServerFileManagement& sfm;
    int root;           // index of the source's root
    UniqueFd rootFd;
    FileIdSet branch;   // source folders on the way down (a link back up ends there)
    FileIdSet made;     // folders this copy created (never copied again through a link)
    const char* samePathText;
    bool checkOnly = false;

    // What is at the target now, links not followed; nothing when it is missing.
    static utils::Result<std::optional<struct stat>> targetOnDisk(int dstDir, const std::string& name,
                                                                  const std::string& shown) {
        struct stat st {};
        if (::fstatat(dstDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return std::optional<struct stat>(st);
        if (errno == ENOENT) return std::optional<struct stat>();
        return sysError("lstat", shown, errno);
    }

    utils::Error checkFileTarget(const struct stat& srcSt, int dstDir, const std::string& name, const std::string& shown,
                                 const std::string& srcShown) const {
        auto dst = targetOnDisk(dstDir, name, shown);
        if (!dst || !*dst) return dst ? utils::Error{} : dst.error();
        if (S_ISLNK((*dst)->st_mode)) return sfm.linkInTheWay(shown, "open", ELOOP);
        if (S_ISDIR((*dst)->st_mode)) return sysError("open", shown, EISDIR);
        if (idOf(**dst) == idOf(srcSt)) return withDetail(samePathText, srcShown);
        if (!S_ISREG((*dst)->st_mode)) return withDetail(Err_NotRegularFile, shown);
        return {};
    }

    utils::Error copyFile(int srcFd, const struct stat& srcSt, int dstDir, const std::string& name,
                          const std::string& shown, const std::string& srcShown) {
        if (checkOnly) return checkFileTarget(srcSt, dstDir, name, shown, srcShown);
        UniqueFd in(reopenFd(srcFd, O_RDONLY));
        if (!in) return sysError("open", srcShown, errno);
        UniqueFd out(::openat(dstDir, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out) return sysError("open", shown, errno);
        struct stat dst {};
        if (::fstat(out.get(), &dst) != 0) return sysError("stat", shown, errno);
        // The target is the source itself (reached through a link or a hard link): emptying it
        // would lose the file.
        if (idOf(dst) == idOf(srcSt)) return withDetail(samePathText, srcShown);
        if (!S_ISREG(dst.st_mode)) return withDetail(Err_NotRegularFile, shown);
        if (::ftruncate(out.get(), 0) != 0) return sysError("truncate", shown, errno);
        return copyContents(in.get(), out.get(), shown);
    }

    // The target folder, made when missing; while checking, the folder already there, or an empty
    // descriptor when there is none (nothing below it can be in the way).
    utils::Result<UniqueFd> targetFolder(int dstDir, const std::string& name, const std::string& shown) {
        if (checkOnly) {
            auto dst = targetOnDisk(dstDir, name, shown);
            if (!dst || !*dst) return dst ? utils::Result<UniqueFd>(UniqueFd()) : dst.error();
            if (S_ISLNK((*dst)->st_mode)) return sfm.linkInTheWay(shown, "mkdir", ELOOP);
            if (!S_ISDIR((*dst)->st_mode)) return sysError("mkdir", shown, ENOTDIR);
        } else if (::mkdirat(dstDir, name.c_str(), 0755) != 0 && errno != EEXIST) {
            return sysError("mkdir", shown, errno);
        }
        UniqueFd out(::openat(dstDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out) return sysError("mkdir", shown, errno);
        struct stat outSt {};
        if (!checkOnly && ::fstat(out.get(), &outSt) == 0) made.insert(idOf(outSt));
        return out;
    }

    utils::Error copyDir(int srcFd, const struct stat& srcSt, const std::string& srcRel, int dstDir,
                         const std::string& name, const std::string& shown, const std::string& srcShown) {
        if (made.count(idOf(srcSt)) || !branch.insert(idOf(srcSt)).second) return {};
        auto out = targetFolder(dstDir, name, shown);
        if (!out) return out.error();
        if (!*out) {
            branch.erase(idOf(srcSt));
            return {};
        }
        UniqueFd in(reopenFd(srcFd, O_RDONLY | O_DIRECTORY));
        if (!in) return sysError("open", srcShown, errno);
        auto items = readDirItems(in.get(), srcShown);
        if (!items) return items.error();
        std::sort(items->begin(), items->end(), [](const DirItem& a, const DirItem& b) { return a.name < b.name; });
        for (const DirItem& item : *items) {
            const std::string childRel = srcRel.empty() ? item.name : srcRel + "/" + item.name;
            // Reached from the root again, so a link inside the tree cannot lead outside it.
            UniqueFd child(openWithinRoot(rootFd.get(), childRel.c_str(), O_PATH, sfm.resolveFor(root)));
            if (!child) {
                if (errno == EXDEV || errno == ENOENT || errno == ELOOP) continue;  // leads outside, or dangling
                return sysError("open", joinPath(srcShown, item.name), errno);
            }
            if (auto err = copyAny(child.get(), childRel, out->get(), item.name, joinPath(shown, item.name),
                                   joinPath(srcShown, item.name), false))
                return err;
        }
        branch.erase(idOf(srcSt));
        return {};
    }
    utils::Error copyAny(int srcFd, const std::string& srcRel, int dstDir, const std::string& name,
                         const std::string& shown, const std::string& srcShown, bool top) {
        struct stat st {};
        if (::fstat(srcFd, &st) != 0) return sysError("stat", srcShown, errno);
        if (S_ISDIR(st.st_mode)) return copyDir(srcFd, st, srcRel, dstDir, name, shown, srcShown);
        if (S_ISREG(st.st_mode)) return copyFile(srcFd, st, dstDir, name, shown, srcShown);
        // A FIFO would block and a device would never end.
        return top ? withDetail(Err_NotRegularOrFolder, srcShown) : utils::Error{};
    }
};

// A source as the check found it, before anything is copied.
struct Source {
    ValidPath path;
    FileId id;           // what the path names, links followed
    bool folder;         // a folder itself, not a link to one: moved, it takes everything below it
    FileIdSet container; // the folder holding it and every folder above that
    std::string name;
    std::string target;
};

// The sources that no other source of the call takes with it when moved: one lying below another
// by its checked path, or sitting in a moved folder (not a link to one) whatever link its path
// went through, is moved once, inside that folder.
std::vector<Source> outermost(std::vector<Source> sources) {
    std::set<std::string> paths;
    FileIdSet folders;
    for (const auto& s : sources) {
        paths.insert(s.path.real);
        if (s.folder) folders.insert(s.id);
    }
    auto inside = [&](const Source& s) {
        for (std::string up = parentPath(s.path.real); up != "/"; up = parentPath(up))
            if (paths.count(up)) return true;
        return std::any_of(s.container.begin(), s.container.end(), [&](const FileId& id) { return folders.count(id) > 0; });
    };
    std::vector<Source> kept;
    for (auto& s : sources)
        if (!inside(s)) kept.push_back(std::move(s));
    return kept;
}

// Copy, and with `removeSource` move, of each source into the destination folder. Every source,
// and what lies at its target, is checked before the first is copied, so a refused call changes
// nothing.
utils::Error copyOrMove(const ServerFileManagement& sfm, std::string_view path, const std::vector<std::string>& files,
                        bool removeSource) {
    const char* samePathText = removeSource ? Err_MoveSamePath : Err_CopySamePath;
    auto dest = sfm.GetValidatePath(path);
    if (!dest) return dest.error();
    auto destFd = sfm.openBeneath(*dest, O_PATH | O_DIRECTORY);
    if (!destFd) return destFd.error();
    const FileIdSet destChain = folderAndAncestors(destFd->get());
    std::vector<Source> sources;
    for (const auto& file : files) {
        auto src = sfm.GetValidatePath(file);
        if (!src) return src.error();
        if (src->empty()) return sysError("stat", "", ENOENT);
        auto srcFd = sfm.openBeneath(*src, O_PATH);
        if (!srcFd) return srcFd.error();
        if (src->real == "/" || (removeSource && sfm.isRootItself(*src, srcFd->get())))
            return plain(Err_RootPathProtected);
        struct stat st {};
        if (::fstat(srcFd->get(), &st) != 0) return sysError("stat", src->real, errno);
        std::string name = baseName(src->real);
        std::string target = joinPath(dest->real, name);
        if (target == src->real) return withDetail(samePathText, src->real);
        const bool intoItself = dest->real == src->real || dest->real.rfind(src->real + "/", 0) == 0;
        if (S_ISDIR(st.st_mode) && (intoItself || destChain.count(idOf(st))))
            return withDetail(Err_CopyIntoItself, src->real);
        Source source{std::move(*src), idOf(st), false, {}, std::move(name), std::move(target)};
        if (removeSource) {
            auto entry = sfm.openEntry(source.path);
            if (!entry) return entry.error();
            struct stat own {};
            source.folder = ::fstatat(entry->dir.get(), entry->name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISDIR(own.st_mode);
            source.container = folderAndAncestors(entry->dir.get());
        }
        sources.push_back(std::move(source));
    }
    if (removeSource) sources = outermost(std::move(sources));
    for (bool checkOnly : {true, false}) {
        if (!checkOnly) pathsChecked();
        for (const auto& src : sources) {
            auto fd = sfm.reopenChecked(src.path, src.id, O_PATH);
            if (!fd) return fd.error();
            auto rootFd = sfm.openRoot(src.path.root);
            if (!rootFd) return rootFd.error();
            CopyTree copy{sfm, src.path.root, std::move(*rootFd), {}, {}, samePathText, checkOnly};
            if (auto err = copy.copyAny(fd->get(), src.path.rel, destFd->get(), src.name, src.target, src.path.real, true))
                return err;
            if (checkOnly || !removeSource) continue;
            auto entry = sfm.openEntry(src.path);
            utils::Error removed = entry ? removeTree(entry->dir.get(), entry->name, src.path.real) : entry.error();
            if (removed) return withDetail(Err_MoveDeleteFailed, removed.text());
        }
    }
    return {};
}

}  // namespace

utils::Error ServerFileManagement::Copy(std::string_view path, const std::vector<std::string>& files) const {
    return copyOrMove(*this, path, files, false);
}

utils::Error ServerFileManagement::Move(std::string_view path, const std::vector<std::string>& files) const {
    return copyOrMove(*this, path, files, true);
}

}  // namespace serverFileManagement
