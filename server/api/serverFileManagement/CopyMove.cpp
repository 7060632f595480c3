#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "api/serverFileManagement/Beneath.h"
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
// followed only while they stay beneath the source's root; special files are left out.
struct CopyTree {
    const ServerFileManagement& sfm;
    int root;           // index of the source's root
    UniqueFd rootFd;
    FileIdSet branch;   // source folders on the way down (a link back up ends there)
    FileIdSet made;     // folders this copy created (never copied again through a link)
    const char* samePathText;

    utils::Error copyFile(int srcFd, const struct stat& srcSt, int dstDir, const std::string& name,
                          const std::string& shown, const std::string& srcShown) {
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

    utils::Error copyDir(int srcFd, const struct stat& srcSt, const std::string& srcRel, int dstDir,
                         const std::string& name, const std::string& shown, const std::string& srcShown) {
        if (made.count(idOf(srcSt)) || !branch.insert(idOf(srcSt)).second) return {};
        if (::mkdirat(dstDir, name.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir", shown, errno);
        UniqueFd out(::openat(dstDir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!out) return sysError("mkdir", shown, errno);
        struct stat outSt {};
        if (::fstat(out.get(), &outSt) == 0) made.insert(idOf(outSt));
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
            if (auto err = copyAny(child.get(), childRel, out.get(), item.name, joinPath(shown, item.name),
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

// A source checked and opened before anything is copied.
struct Source {
    ValidPath path;
    UniqueFd fd;
    std::string name;
    std::string target;
};

// Copy, and with `removeSource` move, of each source into the destination folder. Every source is
// checked before the first is copied, so a refused call changes nothing.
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
        sources.push_back(Source{std::move(*src), std::move(*srcFd), std::move(name), std::move(target)});
    }
    for (const auto& src : sources) {
        auto rootFd = sfm.openRoot(src.path.root);
        if (!rootFd) return rootFd.error();
        CopyTree copy{sfm, src.path.root, std::move(*rootFd), {}, {}, samePathText};
        if (auto err = copy.copyAny(src.fd.get(), src.path.rel, destFd->get(), src.name, src.target, src.path.real, true))
            return err;
        if (!removeSource) continue;
        auto entry = sfm.openEntry(src.path);
        utils::Error removed = entry ? removeTree(entry->dir.get(), entry->name, src.path.real) : entry.error();
        if (removed) return withDetail(Err_MoveDeleteFailed, removed.text());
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
