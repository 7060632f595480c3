#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <optional>
#include <vector>

#include "api/serverFileManagement/Beneath.h"
#include "api/serverFileManagement/DiskReserve.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileId.h"
#include "api/serverFileManagement/FileWrite.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {
namespace {

utils::Error badEntry(std::string_view name) {
    return withDetail(Err_InvalidZipEntryPath, std::string(name));
}

// The entry's path below the extraction folder, or nothing for a name that is absolute, has a
// ".." element ("\" counts as a separator here, as archives from other systems use it), or
// names the folder itself.
std::optional<std::string> entryRelPath(std::string_view name) {
    if (name.empty() || hasNul(name)) return std::nullopt;
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    if (slashed.front() == '/') return std::nullopt;
    if (slashed.size() >= 2 && slashed[1] == ':' && std::isalpha(static_cast<unsigned char>(slashed[0]))) return std::nullopt;
    std::size_t i = 0;
    while (i <= slashed.size()) {
        std::size_t j = slashed.find('/', i);
        if (j == std::string::npos) j = slashed.size();
        if (slashed.compare(i, j - i, "..") == 0 && j - i == 2) return std::nullopt;
        i = j + 1;
    }
    std::string clean = cleanPath(slashed);
    if (clean == "." || clean.empty()) return std::nullopt;
    return clean;
}

bool isFolderEntry(zip_t* za, zip_uint64_t i, std::string_view name) {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0) return false;
    if (opsys == ZIP_OPSYS_UNIX) return S_ISDIR(attr >> 16);
    return opsys == ZIP_OPSYS_DOS && (attr & 0x10);
}

// Makes the folders of `rel` below `baseFd` one by one, never following a link (an archive may
// not plant a link and then write through it).
utils::Result<UniqueFd> makeFoldersNoFollow(int baseFd, std::string_view rel, const std::string& baseShown) {
    UniqueFd dir(::fcntl(baseFd, F_DUPFD_CLOEXEC, 0));
    std::size_t i = 0;
    while (i < rel.size()) {
        std::size_t j = rel.find('/', i);
        if (j == std::string_view::npos) j = rel.size();
        const std::string name(rel.substr(i, j - i));
        const std::string shown = joinPath(baseShown, rel.substr(0, j));
        i = j + 1;
        if (::mkdirat(dir.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return sysError("mkdir", shown, errno);
        UniqueFd next(::openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return sysError("mkdir", shown, errno);
        dir = std::move(next);
    }
    return dir;
}

// What an entry would meet on disk below the extraction folder, looked at before anything is
// written and without following links: a link or a file where a folder goes, a link or a folder
// where the file goes, or the archive itself.
utils::Error checkEntryTarget(const ServerFileManagement& sfm, int folderFd, const std::string& folderShown,
                              const std::string& rel, bool folderEntry, FileId archive, std::string_view name) {
    UniqueFd dir(::fcntl(folderFd, F_DUPFD_CLOEXEC, 0));
    for (std::size_t i = 0;;) {
        std::size_t j = rel.find('/', i);
        const bool last = j == std::string::npos;
        if (last) j = rel.size();
        const std::string part = rel.substr(i, j - i);
        const std::string shown = joinPath(folderShown, std::string_view(rel).substr(0, j));
        struct stat st {};
        if (::fstatat(dir.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? utils::Error{} : sysError("lstat", shown, errno);  // made by the unpack
        const bool folder = !last || folderEntry;
        if (S_ISLNK(st.st_mode)) return sfm.linkInTheWay(shown, folder ? "mkdir" : "open", folder ? ENOTDIR : ELOOP);
        if (!folder) {
            if (idOf(st) == archive) return withDetail(Err_ZipEntryIsArchive, name);
            if (S_ISDIR(st.st_mode)) return sysError("open", shown, EISDIR);
            return S_ISREG(st.st_mode) ? utils::Error{} : withDetail(Err_NotRegularFile, shown);
        }
        if (!S_ISDIR(st.st_mode)) return sysError("mkdir", shown, ENOTDIR);
        if (last) return {};
        UniqueFd next(::openat(dir.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return sysError("mkdir", shown, errno);
        dir = std::move(next);
        i = j + 1;
    }
}

struct Extraction {
    zip_t* za;
    int folderFd;
    std::string folderShown;
    FileId archive;

    // Stops before the free space would fall below the reserve: at once when the entry's
    // declared size shows it, else when the bytes written would (declared sizes may lie). What
    // was written of a failing entry is removed; entries written before stay.
    utils::Error extractFile(zip_uint64_t i, const std::string& rel, std::string_view name, const std::string& shown) {
        const utils::Error noRoom = withDetail(Err_UnpackExceedsFreeSpace, name);
        zip_stat_t declared;
        zip_stat_init(&declared);
        if (zip_stat_index(za, i, 0, &declared) == 0 && (declared.valid & ZIP_STAT_SIZE) &&
            declared.size > roomAboveReserve(folderFd))
            return noRoom;
        const std::string parentRel = rel.find('/') == std::string::npos ? "" : parentPath(rel);
        auto dir = makeFoldersNoFollow(folderFd, parentRel == "." ? "" : parentRel, folderShown);
        if (!dir) return dir.error();
        const std::string leaf = baseName(rel);
        UniqueFd out(::openat(dir->get(), leaf.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!out) return sysError("open", shown, errno);
        struct stat st {};
        if (::fstat(out.get(), &st) != 0) return sysError("stat", shown, errno);
        if (idOf(st) == archive) return withDetail(Err_ZipEntryIsArchive, std::string(name));
        if (!S_ISREG(st.st_mode)) return withDetail(Err_NotRegularFile, shown);
        if (::ftruncate(out.get(), 0) != 0) return sysError("truncate", shown, errno);
        utils::Error err = copyEntry(i, out.get(), name, shown, noRoom);
        if (err) removeIfStill(dir->get(), leaf, idOf(st));
        return err;
    }

    utils::Error copyEntry(zip_uint64_t i, int out, std::string_view name, const std::string& shown, const utils::Error& noRoom) {
        zip_file_t* zf = zip_fopen_index(za, i, 0);
        if (!zf) return withDetail(name, zip_strerror(za));
        std::vector<char> buf(1 << 16);
        utils::Error err;
        for (;;) {
            zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
            if (n < 0) {
                err = withDetail(name, zip_file_strerror(zf));
                break;
            }
            if (n == 0) break;
            if (static_cast<std::uint64_t>(n) > roomAboveReserve(out)) {
                err = noRoom;
                break;
            }
            if ((err = writeAll(out, std::string_view(buf.data(), static_cast<std::size_t>(n)), shown))) break;
        }
        zip_fclose(zf);
        return err;
    }

    // Removes `leaf` when it still is the file this extraction wrote.
    static void removeIfStill(int dirFd, const std::string& leaf, FileId written) {
        struct stat now {};
        if (::fstatat(dirFd, leaf.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && idOf(now) == written)
            ::unlinkat(dirFd, leaf.c_str(), 0);
    }
};

}  // namespace

utils::Error ServerFileManagement::UnCompressFile(std::string_view file) const {
    auto p = GetValidatePath(file);
    if (!p) return p.error();
    if (p->empty() || p->isRoot()) return utils::Error::plain(Err_InvalidZipFile);
    // An archive whose information cannot be read (missing, refused, leading outside the root)
    // is no archive to unpack.
    auto ref = openBeneath(*p, O_PATH);
    struct stat st {};
    if (!ref || ::fstat(ref->get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return utils::Error::plain(Err_InvalidZipFile);
    UniqueFd fd(reopenFd(ref->get(), O_RDONLY));
    if (!fd) return sysError("open", p->real, errno);
    auto entry = openEntry(*p);
    if (!entry) return entry.error();
    ValidPath folder = *p;
    folder.real = parentPath(p->real);

    int errorCode = 0;
    int zipFd = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    zip_t* za = zipFd >= 0 ? zip_fdopen(zipFd, ZIP_RDONLY, &errorCode) : nullptr;
    if (!za) {
        if (zipFd >= 0) ::close(zipFd);
        zip_error_t zerr;
        zip_error_init_with_code(&zerr, errorCode);
        std::string text = zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return utils::Error::plain(text);
    }
    // Every entry's name, and what its target meets on disk, is checked before the first is
    // written, so a refused archive leaves nothing behind.
    struct Planned {
        zip_uint64_t index;
        std::string name, rel, target;
    };
    std::vector<Planned> planned;
    const std::string inside = folder.real == "/" ? "/" : folder.real + "/";
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t k = 0; k < count; ++k) {
        const auto i = static_cast<zip_uint64_t>(k);
        const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
        const std::string name = raw ? raw : "";
        auto rel = entryRelPath(name);
        auto target = rel ? validateJoined(folder, *rel) : utils::Result<ValidPath>(badEntry(name));
        // Inside the folder is tested with its trailing "/": "/a/b" does not contain "/a/bc".
        const utils::Error refusal =
            !target || target->real.rfind(inside, 0) != 0
                ? badEntry(name)
                : checkEntryTarget(*this, entry->dir.get(), folder.real, *rel, isFolderEntry(za, i, name), idOf(st), name);
        if (refusal) {
            zip_discard(za);
            return refusal;
        }
        planned.push_back(Planned{i, name, *rel, target->real});
    }
    Extraction x{za, entry->dir.get(), folder.real, idOf(st)};
    utils::Error failure;
    for (const auto& [i, name, rel, target] : planned) {
        if (failure) break;
        if (isFolderEntry(za, i, name)) {
            auto made = makeFoldersNoFollow(x.folderFd, rel, folder.real);
            if (!made) failure = made.error();
            continue;
        }
        failure = x.extractFile(i, rel, name, target);
    }
    zip_discard(za);
    return failure;
}

}  // namespace serverFileManagement
