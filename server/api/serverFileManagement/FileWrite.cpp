/*
 * Swaps new content into a target file through a temporary sibling, and holds the loops that move
 * the bytes. Both public replace functions hand replaceVia two callbacks: `place` makes the
 * temporary file and runs first, possibly several times, then `fill` writes through the descriptor
 * it gave. Only when both have succeeded are the mode set and the rename done, so the order inside
 * replaceVia is what keeps the target whole.
 */
#include "api/serverFileManagement/FileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <vector>

#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/SysError.h"
#include "http/UniqueFd.h"

namespace serverFileManagement {
namespace {

std::string tempName() {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char buf[32];
    std::snprintf(buf, sizeof buf, ".trovix-%016llx.tmp", static_cast<unsigned long long>(rng()));
    return buf;
}

}  // namespace

// A single write may take fewer bytes than asked, so the written part is cut off the front and the
// rest is tried again: of 10 bytes with 4 taken, the next call gets 6.
utils::Error writeAll(int fd, std::string_view data, const std::string& shownPath) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("write", shownPath, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

utils::Error copyContents(int from, int to, const std::string& shownPath) {
    for (;;) {
        // Null offsets make the kernel advance both descriptors' own positions, so if an error
        // forces the buffer loop below, it goes on from where the last successful call stopped.
        ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return {};
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return sysError("write", shownPath, errno);
        break;  // not possible between these files: copy through a buffer
    }
    std::vector<char> buf(1 << 20);
    for (;;) {
        ssize_t n = ::read(from, buf.data(), buf.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return sysError("read", shownPath, errno);
        }
        if (n == 0) return {};
        if (auto err = writeAll(to, std::string_view(buf.data(), static_cast<std::size_t>(n)), shownPath)) return err;
    }
}

namespace {

// The process's file-creation mask, read without changing it.
mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // From "Umask: 0022" the part after the colon is read as octal, leading blanks skipped, giving
    // 022.
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// Checks the target, puts a temporary file beside it (through `place`, which gives its
// descriptor), sets the mode (the old file's, or what a new file would get), and renames it
// over the target; the temporary file is removed on every failure.
utils::Error replaceVia(int dirFd, const std::string& name, const std::string& shownPath,
                        const std::function<utils::Result<http::UniqueFd>(const std::string& tmp)>& place,
                        const std::function<utils::Error(int fd)>& fill) {
    struct stat old {};
    // A symbolic link is looked at itself, so one at the target is refused as not a regular file
    // instead of being followed.
    const bool exists = ::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return sysError("stat", shownPath, errno);
    if (exists && S_ISDIR(old.st_mode)) return utils::Error::plain(Err_SaveFile_TargetIsDirectory);
    if (exists && !S_ISREG(old.st_mode)) return withDetail(Err_NotRegularFile, shownPath);

    std::string tmp;
    http::UniqueFd fd;
    for (int attempt = 0; !fd && attempt < 8; ++attempt) {
        tmp = tempName();
        auto placed = place(tmp);
        if (!placed) return placed.error();
        fd = std::move(*placed);
    }
    if (!fd) return sysError("open", shownPath, EEXIST);
    utils::Error err = fill ? fill(fd.get()) : utils::Error{};
    // An old mode of 0100640 keeps 0640 once the file type bits are masked off; a new file under
    // umask 022 gets 0644.
    const mode_t mode = exists ? old.st_mode & 07777 : 0666 & ~currentUmask();
    if (!err && ::fchmod(fd.get(), mode) != 0) err = sysError("chmod", shownPath, errno);
    if (!err && ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) != 0) err = sysError("rename", shownPath, errno);
    if (err) ::unlinkat(dirFd, tmp.c_str(), 0);
    return err;
}

// A new temporary file; an empty descriptor when the name is taken.
utils::Result<http::UniqueFd> createTemp(int dirFd, const std::string& tmp, const std::string& shownPath) {
    // Owner-only until replaceVia sets the final mode; O_EXCL turns a taken name into EEXIST
    // instead of opening that file.
    http::UniqueFd fd(::openat(dirFd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return sysError("open", shownPath, errno);
    return fd;
}

}  // namespace

utils::Error replaceFile(int dirFd, const std::string& name, const std::string& shownPath,
                         const std::function<utils::Error(int fd)>& fill) {
    return replaceVia(dirFd, name, shownPath, [&](const std::string& tmp) { return createTemp(dirFd, tmp, shownPath); },
                      fill);
}

utils::Error replaceFileAdopting(int dirFd, const std::string& name, const std::string& shownPath, int source) {
    // Set by `place` and read later by `fill`; once linking has failed, further attempts go
    // straight to createTemp.
    bool copy = false;
    auto place = [&](const std::string& tmp) -> utils::Result<http::UniqueFd> {
        if (!copy) {
            const std::string self = "/proc/self/fd/" + std::to_string(source);
            // The new name is a second link to the source's own file, so the mode set in
            // replaceVia applies to `source` too, and later writes to that file would show in the
            // target.
            if (::linkat(AT_FDCWD, self.c_str(), dirFd, tmp.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return http::UniqueFd(::openat(dirFd, tmp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
            if (errno == EEXIST) return http::UniqueFd();
            copy = true;  // another file system (or no link there): copy the bytes
        }
        return createTemp(dirFd, tmp, shownPath);
    };
    auto fill = [&](int fd) { return copy ? copyContents(source, fd, shownPath) : utils::Error{}; };
    return replaceVia(dirFd, name, shownPath, place, fill);
}

}  // namespace serverFileManagement
