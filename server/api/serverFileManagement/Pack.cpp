#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "api/serverFileManagement/Beneath.h"
#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/DirReader.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileId.h"
#include "api/serverFileManagement/PackHook.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"
#include "api/serverFileManagement/ZipSources.h"

namespace serverFileManagement {

std::function<void()> beforeArchiveWritten;

namespace {

// "compressed_files_" and the local time as fourteen digits; a name already taken (two packs in
// one second) gets "_1", "_2", … so no archive is ever replaced.
utils::Result<std::pair<UniqueFd, std::string>> createArchive(int dirFd, const std::string& dirShown) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &tm);
    for (int n = 0; n < 1000; ++n) {
        std::string name = std::string("compressed_files_") + stamp + (n ? "_" + std::to_string(n) : "") + ".zip";
        UniqueFd fd(::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd) return std::make_pair(std::move(fd), name);
        if (errno != EEXIST) return sysError("open", joinPath(dirShown, name), errno);
    }
    return sysError("open", dirShown, EEXIST);
}

// Entries carry the DOS epoch (1980-01-01 00:00) as their time, so equal content packs alike.
std::time_t dosEpoch() {
    std::tm tm{};
    tm.tm_year = 80;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

struct PackWalk {
    zip_t* za;
    std::shared_ptr<const UniqueFd> rootFd;
    std::uint64_t resolve;
    FileId archive;
    EntryFailureLog failures;
    std::time_t entryTime = dosEpoch();
    FileIdSet branch{};

    utils::Error zipError(const std::string& shown) const {
        return withDetail(shown, zip_strerror(za));
    }

    utils::Error addFileToZip(const std::string& rel, const struct stat& st, const std::string& entryName,
                              const std::string& shown) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = deferredFileSource(
            PackedFile{rootFd, rel, resolve, idOf(st), static_cast<std::uint64_t>(st.st_size), entryName, shown}, failures, &err);
        if (!src) {
            utils::Error failure = withDetail(shown, zip_error_strerror(&err));
            zip_error_fini(&err);
            return failure;
        }
        zip_error_fini(&err);
        zip_int64_t idx = zip_file_add(za, entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            return zipError(shown);
        }
        const auto i = static_cast<zip_uint64_t>(idx);
        // No permission bits: "made by" MS-DOS with no attributes, which unpackers read as a
        // plain file created with their own default mode.
        if (zip_set_file_compression(za, i, ZIP_CM_DEFLATE, 0) != 0 || zip_file_set_mtime(za, i, entryTime, 0) != 0 ||
            zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_DOS, 0) != 0)
            return zipError(shown);
        return {};
    }

    // Files below the open folder, entry names `prefix` + their path below it. Folders are
    // entered when the listing says so (never through a link); anything else is packed only
    // when it is a regular file beneath the root, and never the archive being written.
    utils::Error addDirToZip(int dirFd, const std::string& rel, const std::string& prefix, const std::string& shown) {
        struct stat self {};
        if (::fstat(dirFd, &self) != 0) return sysError("stat", shown, errno);
        if (!branch.insert(idOf(self)).second) return {};
        auto items = readDirItems(dirFd, shown);
        if (!items) return items.error();
        std::sort(items->begin(), items->end(), [](const DirItem& a, const DirItem& b) { return a.name < b.name; });
        for (const DirItem& item : *items) {
            const std::string childRel = rel.empty() ? item.name : rel + "/" + item.name;
            const std::string childShown = joinPath(shown, item.name);
            struct stat st {};
            if (::fstatat(dirFd, item.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return sysError("lstat", childShown, errno);
            if (S_ISDIR(st.st_mode)) {
                UniqueFd sub(::openat(dirFd, item.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (!sub) return sysError("open", childShown, errno);
                if (auto err = addDirToZip(sub.get(), childRel, prefix + item.name + "/", childShown)) return err;
                continue;
            }
            if (S_ISLNK(st.st_mode)) {
                UniqueFd target(openWithinRoot(rootFd->get(), childRel.c_str(), O_PATH, resolve));
                if (!target || ::fstat(target.get(), &st) != 0) continue;  // leads outside the root, or dangles
            }
            if (!S_ISREG(st.st_mode) || idOf(st) == archive) continue;
            if (auto err = addFileToZip(childRel, st, prefix + item.name, childShown)) return err;
        }
        branch.erase(idOf(self));
        return {};
    }
};

// Writes the archive. libzip reads the files only now, so a file may fail here (removed or
// replaced since it was listed, unreadable): its failure is the answer. An archive that is not
// written whole is removed.
// Drops the archive being made, and its file.
void discardArchive(zip_t* za, int destFd, const std::string& archiveName) {
    zip_discard(za);
    ::unlinkat(destFd, archiveName.c_str(), 0);
}

utils::Error finishArchive(zip_t* za, const EntryFailureLog& failures, int destFd, const std::string& archiveName) {
    if (beforeArchiveWritten) beforeArchiveWritten();
    if (zip_close(za) == 0) return {};
    utils::Error failure = *failures ? (*failures)->error : utils::Error::plain(zip_strerror(za));
    discardArchive(za, destFd, archiveName);
    return failure;
}

// A path to pack, as the check found it before the archive was made.
struct PackedPath {
    ValidPath path;
    struct stat st {};
};

}  // namespace

utils::Error ServerFileManagement::CompressFile(std::string_view path, const std::vector<std::string>& files) const {
    auto dest = GetValidatePath(path);
    if (!dest) return dest.error();
    auto destFd = openBeneath(*dest, O_PATH | O_DIRECTORY);
    if (!destFd) return destFd.error();
    // Every path is checked before the archive exists, so a refused call leaves nothing behind.
    std::vector<PackedPath> packed;
    for (const auto& file : files) {
        auto p = GetValidatePath(file);
        if (!p) return p.error();
        if (p->empty()) return sysError("stat", "", ENOENT);
        auto fd = openBeneath(*p, O_PATH);
        if (!fd) return fd.error();
        struct stat st {};
        if (::fstat(fd->get(), &st) != 0) return sysError("stat", p->real, errno);
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return withDetail(Err_NotRegularOrFolder, p->real);
        packed.push_back(PackedPath{std::move(*p), st});
    }
    pathsChecked();
    auto archive = createArchive(destFd->get(), dest->real);
    if (!archive) return archive.error();
    struct stat archiveSt {};
    ::fstat(archive->first.get(), &archiveSt);

    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* out = archiveFdSource(archive->first.get(), &zerr);
    zip_t* za = out ? zip_open_from_source(out, ZIP_CREATE | ZIP_TRUNCATE, &zerr) : nullptr;
    if (!za) {
        if (out) zip_source_free(out);
        std::string text = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        ::unlinkat(destFd->get(), archive->second.c_str(), 0);
        return utils::Error::plain(text);
    }
    zip_error_fini(&zerr);
    auto failures = std::make_shared<std::optional<EntryFailure>>();

    // One descriptor per root, shared by every entry below it until the archive is written.
    std::map<int, std::shared_ptr<const UniqueFd>> rootFds;
    auto add = [&](const ValidPath& p, const struct stat& st) -> utils::Error {
        auto& rootFd = rootFds[p.root];
        if (!rootFd) {
            auto opened = openRoot(p.root);
            if (!opened) return opened.error();
            rootFd = std::make_shared<const UniqueFd>(std::move(*opened));
        }
        PackWalk walk{za, rootFd, resolveFor(p.root), idOf(archiveSt), failures};
        if (S_ISDIR(st.st_mode)) {
            auto dir = reopenChecked(p, idOf(st), O_RDONLY | O_DIRECTORY);
            if (!dir) return dir.error();
            return walk.addDirToZip(dir->get(), p.rel, p.real == "/" ? "" : baseName(p.real) + "/", p.real);
        }
        // A chosen file is never the archive, which did not exist when it was checked (the
        // archive may since have taken the number of a file replaced after the check).
        return walk.addFileToZip(p.rel, st, baseName(p.real), p.real);
    };
    for (const auto& [p, st] : packed) {
        if (auto failure = add(p, st)) {
            discardArchive(za, destFd->get(), archive->second);
            return failure;
        }
    }
    return finishArchive(za, failures, destFd->get(), archive->second);
}

}  // namespace serverFileManagement
