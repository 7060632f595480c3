/*
 * Turns paths below a configured root into open descriptors, starting each lookup at the root's
 * own descriptor so that a link cannot lead out of it. resolveFor picks the rule for links,
 * openRoot gives the starting point and openWithinRoot does the lookup. openBeneath joins the
 * three, and reopenChecked and openEntry build on it, while makeFolders and linkInTheWay call
 * openWithinRoot themselves.
 */
#include "api/serverFileManagement/Beneath.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {

// Empty until someone sets it, and calling an empty std::function throws, so test it before the
// call.
std::function<void()> afterPathsChecked;

// Returns a raw descriptor that the caller must own, or -1 with the reason in errno. Callers tell
// a path that leaves the root by EXDEV, so errno must survive until they read it.
int openWithinRoot(int rootFd, const char* rel, int flags, std::uint64_t resolve) {
    int fd = openat2Resolve(rootFd, rel, flags, 0, resolve);
    if (fd >= 0 || errno != EXDEV || resolve != resolveBeneath()) return fd;
    // A link the kernel would not follow beneath the root: its target is looked up as a bare
    // reference, and any failure of that lookup (missing, not a folder, refused) is the refusal
    // of a path outside the root.
    UniqueFd ref(utils::openUnderRoot(rootFd, rel, O_PATH | (flags & (O_NOFOLLOW | O_DIRECTORY)), resolve));
    if (!ref) {
        errno = EXDEV;
        return -1;
    }
    // The reference closes its own descriptor on return, so the caller gets a duplicate. Other
    // flags need a real reopening, since an O_PATH descriptor cannot be read or written.
    if ((flags & O_PATH) != 0) return ::fcntl(ref.get(), F_DUPFD_CLOEXEC, 0);
    return reopenFd(ref.get(), flags);
}

// A root that is the file system's own root contains every link target, so absolute links are
// resolved as usual there (RESOLVE_IN_ROOT at "/" is plain resolution); below any other root an
// absolute link or ".." that leaves it is refused.
std::uint64_t ServerFileManagement::resolveFor(int root) const {
    return RootPath[static_cast<std::size_t>(root)].cleanRoot == "/" ? resolveInRoot() : resolveBeneath();
}

utils::Result<UniqueFd> ServerFileManagement::openRoot(int root) const {
    const std::string& path = RootPath[static_cast<std::size_t>(root)].cleanRoot;
    // O_PATH needs no read permission on the folder, and O_DIRECTORY refuses a root that is a
    // file. Links in the root's own path are followed.
    UniqueFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return sysError("open", cleanPath(path), errno);
    return fd;
}

utils::Result<UniqueFd> ServerFileManagement::openBeneath(const ValidPath& p, int flags) const {
    if (p.empty()) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    auto root = openRoot(p.root);
    if (!root) return root.error();
    // An empty relative path means the root itself, but the kernel refuses an empty name, so "."
    // stands in for it.
    const std::string rel = p.rel.empty() ? "." : p.rel;
    UniqueFd fd(openWithinRoot(root->get(), rel.c_str(), flags, resolveFor(p.root)));
    if (!fd) return sysError("open", p.real, errno);
    return fd;
}

utils::Result<UniqueFd> ServerFileManagement::reopenChecked(const ValidPath& p, FileId id, int flags) const {
    auto fd = openBeneath(p, flags);
    if (!fd) return fd.error();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0) return sysError("stat", p.real, errno);
    // The identity is read from the open descriptor, not from the path, so an entry replaced since
    // its id was taken is refused and a later replacement cannot affect the result.
    if (idOf(st) != id) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    return fd;
}

// Picks the error to report after an operation failed: an invalid path if a fresh lookup leaves
// the root, otherwise the original failure. That one comes in as `err` because the lookups here
// overwrite errno.
utils::Error ServerFileManagement::linkInTheWay(const std::string& realPath, std::string_view op, int err) const {
    auto p = GetValidatePath(realPath);
    if (!p) return p.error();
    auto root = p->empty() ? utils::Error::plain(Err_ServerFileManagement_InvalidPath) : openRoot(p->root);
    if (!root) return root.error();
    UniqueFd fd(openWithinRoot(root->get(), p->rel.empty() ? "." : p->rel.c_str(), O_PATH, resolveFor(p->root)));
    if (!fd && errno == EXDEV) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    return sysError(op, realPath, err);
}

// Opens the parent folder and leaves the last name unresolved, so a link there is handled as the
// entry itself. "a/b/c.txt" gives the folder "a/b" and the name "c.txt"; "c.txt" gives the root
// and "c.txt". The root has no parent within reach and is refused.
utils::Result<EntryRef> ServerFileManagement::openEntry(const ValidPath& p) const {
    if (p.empty() || p.isRoot()) return utils::Error::plain(Err_RootPathProtected);
    ValidPath parent = p;
    std::size_t slash = p.rel.rfind('/');
    parent.rel = slash == std::string::npos ? "" : p.rel.substr(0, slash);
    parent.real = parentPath(p.real);
    auto dir = openBeneath(parent, O_PATH | O_DIRECTORY);
    if (!dir) return dir.error();
    return EntryRef{std::move(*dir), slash == std::string::npos ? p.rel : p.rel.substr(slash + 1)};
}

utils::Result<UniqueFd> ServerFileManagement::makeFolders(const ValidPath& p) const {
    if (p.empty()) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    auto root = openRoot(p.root);
    if (!root) return root.error();
    const std::uint64_t resolve = resolveFor(p.root);
    // Each step is reached from the root again, so a link met on the way is held to the root.
    std::string sofar;
    // A duplicate, so that an empty relative path returns the root folder while `root` keeps its
    // own descriptor for the lookups below.
    UniqueFd dir(::fcntl(root->get(), F_DUPFD_CLOEXEC, 0));
    std::size_t i = 0;
    while (i < p.rel.size()) {
        std::size_t j = p.rel.find('/', i);
        if (j == std::string::npos) j = p.rel.size();
        const std::string name = p.rel.substr(i, j - i);
        sofar = sofar.empty() ? name : sofar + "/" + name;
        i = j + 1;
        // An existing name is accepted here; if it is not a folder, the O_DIRECTORY lookup below
        // fails. For "a/b" this makes "a" in the root, opens "a", makes "b" in it and opens "a/b".
        // Folders already made stay when a later step fails.
        if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
            return sysError("mkdir", joinPath(RootPath[static_cast<std::size_t>(p.root)].cleanRoot, sofar), errno);
        UniqueFd next(openWithinRoot(root->get(), sofar.c_str(), O_PATH | O_DIRECTORY, resolve));
        if (!next) return sysError("mkdir", joinPath(RootPath[static_cast<std::size_t>(p.root)].cleanRoot, sofar), errno);
        dir = std::move(next);
    }
    return dir;
}

// Compares the text first, then device and inode, so a root reached by another path, such as
// through a link, is recognised too. With a negative `fd` only the text decides.
bool ServerFileManagement::isRootItself(const ValidPath& p, int fd) const {
    if (p.empty()) return false;
    // Roots are compared with a trailing slash: "/srv/a" becomes "/srv/a/", while "/" must not
    // become "//".
    const std::string withSlash = p.real == "/" ? p.real : p.real + "/";
    struct stat st {};
    const bool haveId = fd >= 0 && ::fstat(fd, &st) == 0;
    for (const auto& r : RootPath) {
        if (r.cleanRoot.empty()) continue;
        if (r.cleanRoot == withSlash) return true;
        struct stat rs {};
        if (haveId && ::stat(r.cleanRoot.c_str(), &rs) == 0 && rs.st_dev == st.st_dev && rs.st_ino == st.st_ino)
            return true;
    }
    return false;
}

}  // namespace serverFileManagement
