/*
 * Creates, reads, saves, renames, uploads and downloads single files, and creates folders, for
 * callers that name them by text paths. Each operation first turns the text into a ValidPath. The
 * reading side then opens the file itself through openRegularFile, while the writing side opens
 * the folder that holds the entry and acts on the last name inside it. A failure at any step
 * returns at once as an error, and the checks that need no write come before the first write.
 */
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "api/serverFileManagement/Beneath.h"
#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/FileWrite.h"
#include "api/serverFileManagement/PathText.h"
#include "api/serverFileManagement/Permissions.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "api/serverFileManagement/SysError.h"
#include "http/ContentType.h"
#include "utils/Base64.h"

namespace serverFileManagement {
namespace {

// Files the editor may open whole into memory.
constexpr off_t kOpenFileMaxBytes = 64 << 20;

// A regular file opened for reading, and its size. It is looked at before it is opened: opening
// a FIFO would block, and a device may act on being opened. A folder fails with `folderError`.
utils::Result<std::pair<UniqueFd, off_t>> openRegularFile(const ServerFileManagement& m, const ValidPath& p,
                                                          const utils::Error& folderError) {
    // The type is checked on this descriptor and the reading one is made from it, not from the
    // path, so replacing the path in between cannot bring in a file that was never checked.
    auto ref = m.openBeneath(p, O_PATH);
    if (!ref) return ref.error();
    struct stat st {};
    if (::fstat(ref->get(), &st) != 0) return sysError("stat", p.real, errno);
    if (S_ISDIR(st.st_mode)) return folderError;
    if (!S_ISREG(st.st_mode)) return withDetail(Err_NotRegularFile, p.real);
    UniqueFd fd(reopenFd(ref->get(), O_RDONLY));
    if (!fd) return sysError("open", p.real, errno);
    return std::make_pair(std::move(fd), st.st_size);
}

}  // namespace

utils::Error ServerFileManagement::CreateFile(std::string_view name, std::string_view path) const {
    auto folder = GetValidatePath(path);
    if (!folder) return folder.error();
    auto target = validateJoined(*folder, name);
    if (!target) return target.error();
    auto entry = openEntry(*target);
    if (!entry) return entry.error();
    // O_EXCL: an existing file is never emptied by a create.
    UniqueFd fd(::openat(entry->dir.get(), entry->name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return sysError("open", target->real, errno);
    return {};
}

utils::Error ServerFileManagement::CreateFolder(std::string_view name, std::string_view path,
                                                std::string_view permissions) const {
    auto folder = GetValidatePath(path);
    if (!folder) return folder.error();
    // Parsed before anything is created, so a malformed permission text leaves no folder behind.
    auto mode = parsePermissions(permissions);
    if (!mode) return mode.error();
    auto target = validateJoined(*folder, name);
    if (!target) return target.error();
    auto entry = openEntry(*target);
    if (!entry) return entry.error();
    // Starts with no access for group and others; the requested mode is applied only once the new
    // folder is open.
    if (::mkdirat(entry->dir.get(), entry->name.c_str(), 0700) != 0) return sysError("mkdir", target->real, errno);
    // Set after creation, so the process's umask does not change the bits asked for.
    UniqueFd made(::openat(entry->dir.get(), entry->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // The mode is set through the descriptor, and O_NOFOLLOW above keeps a link put in the
    // folder's place from passing the change on to its target.
    if (!made || ::fchmod(made.get(), *mode) != 0) return sysError("chmod", target->real, errno);
    return {};
}

utils::Result<std::string> ServerFileManagement::OpenFile(std::string_view path) const {
    auto p = GetValidatePath(path);
    if (!p) return p.error();
    // The folder error is built up front but returned only when the path turns out to be a folder.
    auto fd = openRegularFile(*this, *p, sysError("read", p->real, EISDIR));
    if (!fd) return fd.error();
    // A cheap refusal before reading; a file of exactly 64 MiB (67108864 bytes) still passes.
    if (fd->second > kOpenFileMaxBytes) return utils::Error::plain(Err_FileTooLarge);
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd->first.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sysError("read", p->real, errno);
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
        // Counted again while reading, because the file may grow after its size was taken and
        // files under /proc report a size of 0. Memory use passes the limit by at most one 64 KiB
        // buffer.
        if (data.size() > static_cast<std::size_t>(kOpenFileMaxBytes)) return utils::Error::plain(Err_FileTooLarge);
    }
    return data;
}

utils::Result<std::string> ServerFileManagement::OpenFileToBase64(std::string_view path) const {
    auto data = OpenFile(path);
    if (!data) return data.error();
    // Only the leading bytes decide the type, and a shorter file is passed whole. A file holding
    // "hi" ends as ";base64,aGk=".
    std::string type = http::sniffContentType(std::string_view(*data).substr(0, http::kSniffBytes));
    return "data:" + type + ";base64," + utils::Base64Encode(*data);
}

utils::Error ServerFileManagement::SaveFile(std::string_view path, std::string_view content) const {
    auto p = GetValidatePath(path);
    if (!p) return p.error();
    auto entry = openEntry(*p);
    // A root has no entry that could be replaced, so the failure to open one is reported as the
    // target being a folder.
    if (!entry) return p->isRoot() ? utils::Error::plain(Err_SaveFile_TargetIsDirectory) : entry.error();
    // The content is written by the callback, into the descriptor that replaceFile hands it.
    return replaceFile(entry->dir.get(), entry->name, p->real,
                       [&](int fd) { return writeAll(fd, content, p->real); });
}

utils::Error ServerFileManagement::RenameFile(std::string_view name, std::string_view path) const {
    auto from = GetValidatePath(path);
    if (!from) return from.error();
    auto src = openEntry(*from);
    if (!src) return src.error();
    ValidPath parent = *from;
    parent.real = parentPath(from->real);
    auto to = validateJoined(parent, name);
    if (!to) return to.error();
    auto dst = openEntry(*to);
    if (!dst) return dst.error();
    // RENAME_NOREPLACE: an existing entry of the new name is never replaced.
    if (::renameat2(src->dir.get(), src->name.c_str(), dst->dir.get(), dst->name.c_str(), RENAME_NOREPLACE) != 0)
        // EXDEV here is another file system, not a way out of the root.
        return errno == EXDEV ? utils::Error::plain("rename " + from->real + " " + to->real + ": invalid cross-device link")
                              : sysError("rename", from->real + " " + to->real, errno);
    return {};
}

utils::Error ServerFileManagement::UploadFile(const http::FormPart& part, std::string_view filePath,
                                              std::string_view uploadPath) const {
    // System calls end a path at the first NUL, so text after it would be validated but never
    // used.
    if (hasNul(filePath) || hasNul(uploadPath)) return utils::Error::plain(Err_ServerFileManagement_InvalidPath);
    // A text join: a relative path of "/a.txt" stays below the upload folder.
    auto target = GetValidatePath(joinPath(uploadPath, filePath));
    if (!target) return target.error();
    // An upload replaces a named entry inside a folder, which neither the root list nor a root
    // itself can be.
    if (target->empty() || target->isRoot()) return utils::Error::plain(Err_RootPathProtected);
    // Opened before any folder is made, so an unreadable upload leaves no empty folders. A failure
    // shows the uploaded name, not the temporary path.
    UniqueFd source(::open(part.tempFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (!source) return sysError("open", part.fileName, errno);
    ValidPath parent = *target;
    parent.real = parentPath(target->real);
    std::size_t slash = target->rel.rfind('/');
    // The relative path must lose its last name just as the full path did: "docs/a/b.txt" has its
    // last slash at 6 and gives "docs/a", while "b.txt" has none and gives "", the root.
    parent.rel = slash == std::string::npos ? "" : target->rel.substr(0, slash);
    auto dir = makeFolders(parent);
    if (!dir) return dir.error();
    return replaceFileAdopting(dir->get(), baseName(target->real), target->real, source.get());
}

utils::Result<DownloadFile> ServerFileManagement::OpenDownload(std::string_view path) const {
    auto p = GetValidatePath(path);
    if (!p) return p.error();
    auto fd = openRegularFile(*this, *p, utils::Error::plain(Err_DownloadIsDirectory));
    if (!fd) return fd.error();
    // The caller receives the open descriptor and owns it, so the download can go on even if the
    // path is removed or renamed meanwhile.
    return DownloadFile{std::move(fd->first), baseName(p->real)};
}

}  // namespace serverFileManagement
