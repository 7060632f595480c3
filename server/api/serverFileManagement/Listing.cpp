/*
 * Lists one folder, or searches a whole tree by name, and returns entries that carry virtual paths
 * while the real ones are used for opening. PathDir and SearchFiles both validate the path and
 * open the folder beneath its root before reading it. PathDir stats the items and sorts the
 * result; SearchFiles hands over to SearchWalk, whose walk and descend call each other depth first
 * and gather matches in `found`. During the walk, items are reached through the descriptor of
 * their open parent, not by full path.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <utility>

#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/EntryRecord.h"
#include "api/serverFileManagement/FileId.h"
#include "api/serverFileManagement/LowerCase.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"
#include "core/Log.h"

namespace serverFileManagement {
namespace {

using Entries = std::vector<ServerFileManagement_FileEntry>;

// The root already ends in a slash: "/" and "etc" give "/etc", while "/srv" and "etc" give
// "/srv/etc".
std::string childPath(const std::string& parent, std::string_view name) {
    std::string out = parent;
    if (out != "/") out += '/';
    out.append(name);
    return out;
}

// A link to a folder is listed as a folder, as a junction is on other systems; only a link whose
// target lies inside the root is looked through.
bool listedAsFolder(const ServerFileManagement& sfm, const ValidPath& folder, const DirItem& item,
                    const struct stat& st) {
    if (item.type == DT_DIR) return true;
    if (item.type == DT_UNKNOWN && S_ISDIR(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    ValidPath link{childPath(folder.real, item.name), folder.root, folder.rel.empty() ? item.name : folder.rel + "/" + item.name};
    // O_PATH needs no read permission on the target and is enough for fstat; a dangling link fails
    // here and is listed as a non-folder.
    auto target = sfm.openBeneath(link, O_PATH);
    struct stat ts {};
    return target && ::fstat(target->get(), &ts) == 0 && S_ISDIR(ts.st_mode);
}

Entries getRootEntries(const ServerFileManagement& sfm) {
    Entries out;
    for (const auto& r : sfm.RootPath) {
        struct stat st {};
        if (r.cleanRoot.empty() || ::stat(r.cleanRoot.c_str(), &st) != 0) continue;
        std::string shown = sfm.convertCleanRootToVirtualPath(r.cleanRoot);
        out.push_back(makeEntry(shown, true, st, shown));
    }
    return out;
}

// Folders the search from "/" never enters: their contents are not files of the owner, and
// some of them never end (/proc/<pid>/root leads back to "/").
FileIdSet prunedFolders() {
    FileIdSet ids;
    for (const char* p : {"/proc", "/sys", "/dev"}) {
        struct stat st {};
        if (::stat(p, &st) == 0) ids.insert(idOf(st));
    }
    return ids;
}

struct SearchWalk {
    const ServerFileManagement& sfm;
    std::string needle;
    const StopTest& stopped;
    FileIdSet pruned;
    FileIdSet branch;  // folders on the way down: a bind mount of an ancestor ends here
    Entries found;
    std::size_t foldersRead = 0;
    bool stoppedEarly = false;

    // `dirFd` stays owned by the caller. A matching folder is added before its contents, and the
    // stop test runs once per folder entered, not per item. A folder that opens but cannot be
    // listed ends the whole search.
    utils::Error walk(int dirFd, const std::string& real) {
        if (stopped && stopped()) {
            stoppedEarly = true;
            return utils::Error::plain("client went away");
        }
        ++foldersRead;
        auto items = readDirItems(dirFd, real);
        if (!items) return items.error();
        for (const DirItem& item : *items) {
            // Links have their own type, so they can match but are not entered, and unlike in
            // PathDir a link to a folder is not marked as one.
            bool isDir = item.type == DT_DIR;
            struct stat st {};
            bool haveStat = false;
            if (item.type == DT_UNKNOWN) {
                if (::fstatat(dirFd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                haveStat = true;
                isDir = S_ISDIR(st.st_mode);
            }
            const std::string path = childPath(real, item.name);
            // Apart from items of unknown type, only matches need a stat, which spares a system
            // call for the rest; an empty needle is found in every name.
            if (lowerCase(item.name).find(needle) != std::string::npos) {
                if (!haveStat && ::fstatat(dirFd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                found.push_back(makeEntry(item.name, isDir, st, sfm.convertCleanRootToVirtualPath(path)));
            }
            if (!isDir) continue;
            if (auto err = descend(dirFd, item.name, path)) return err;
        }
        return {};
    }

    utils::Error descend(int dirFd, const std::string& name, const std::string& path) {
        // O_NOFOLLOW: a link swapped in for the folder since it was listed is not walked.
        UniqueFd child(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!child) {
            // Folders that are refused, gone or replaced by something else are skipped; other
            // errors, such as running out of descriptors (each level keeps one open), end the
            // search.
            if (errno == EACCES || errno == EPERM || errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return {};
            return sysError("open", path, errno);
        }
        struct stat st {};
        if (::fstat(child.get(), &st) != 0) return sysError("stat", path, errno);
        const FileId id = idOf(st);
        if (pruned.count(id) || branch.count(id)) return {};
        branch.insert(id);
        utils::Error err = walk(child.get(), path);
        // Removed on the way up, so `branch` holds only the folders being walked and the same
        // folder may still be entered through another path.
        branch.erase(id);
        return err;
    }
};

}  // namespace

utils::Result<Entries> ServerFileManagement::PathDir(std::string_view path) const {
    auto p = GetValidatePath(path);
    if (!p) return p.error();
    if (p->empty()) return getRootEntries(*this);
    auto dir = openBeneath(*p, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!dir) return dir.error();
    auto items = readDirItems(dir->get(), p->real);
    if (!items) return items.error();
    const std::string shownFolder = convertCleanRootToVirtualPath(p->real);
    Entries out;
    out.reserve(items->size());
    for (const DirItem& item : *items) {
        struct stat st {};
        if (::fstatat(dir->get(), item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;  // removed while the folder was read
            return sysError("lstat", childPath(p->real, item.name), errno);
        }
        const bool isDir = listedAsFolder(*this, *p, item, st);
        out.push_back(makeEntry(item.name, isDir, st, joinPath(shownFolder, item.name)));
    }
    // Each name is lowered once here rather than in every comparison; the index leads back to its
    // entry.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(lowerCase(out[i].name), i);
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        // Folders come first, then lowered names decide: folder "Zeta", file "alpha" and folder
        // "beta" end up as beta, Zeta, alpha.
        if (out[a.second].is_dir != out[b.second].is_dir) return out[a.second].is_dir;
        return a.first < b.first;
    });
    Entries sorted;
    sorted.reserve(out.size());
    // Entries are moved only after sorting, because the comparison still reads `out`.
    for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
    return sorted;
}

utils::Result<Entries> ServerFileManagement::SearchFiles(std::string_view path, std::string_view search,
                                                         const StopTest& stopped) const {
    auto p = GetValidatePath(path);
    if (!p) return p.error();
    if (p->empty()) return sysError("open", "", ENOENT);  // the root list is not a folder to search
    auto dir = openBeneath(*p, O_RDONLY | O_DIRECTORY | O_NONBLOCK);
    if (!dir) return dir.error();
    SearchWalk w{*this, lowerCase(search), stopped, prunedFolders(), {}, {}};
    struct stat st {};
    // The start folder does not pass through descend, so it is put in `branch` here; for the same
    // reason it is not tested against the pruned folders, and a search that starts in /proc does
    // run.
    if (::fstat(dir->get(), &st) == 0) w.branch.insert(idOf(st));
    if (auto err = w.walk(dir->get(), p->real)) {
        if (w.stoppedEarly)
            core::Log(core::LogLevel::Info, "search under " + p->real + " stopped after " + std::to_string(w.foldersRead) +
                                                " folders: the client went away");
        return err;
    }
    return std::move(w.found);
}

}  // namespace serverFileManagement
