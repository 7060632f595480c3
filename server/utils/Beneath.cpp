/*
 * Opens paths relative to a folder descriptor while the kernel enforces how links and ".." may
 * resolve. When the strict mode refuses a path, the fallback first gets a bare reference, compares
 * its /proc path with the folder's, and only then reopens that same descriptor with the wanted
 * flags.
 */
#include "utils/Beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace utils {

int openat2Resolve(int dirfd, const char* path, int flags, mode_t mode, std::uint64_t resolve) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = resolve;
    for (int attempt = 0;; ++attempt) {
        // Up to 17 tries in all, then EAGAIN goes to the caller.
        long fd = ::syscall(SYS_openat2, dirfd, path, &how, sizeof how);
        if (fd >= 0 || errno != EAGAIN || attempt >= 16) return static_cast<int>(fd);
    }
}

std::uint64_t resolveBeneath() { return RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS; }
std::uint64_t resolveInRoot() { return RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS; }

namespace {

std::string fdPath(int fd) {
    char buf[PATH_MAX];
    ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool insideFolder(int folderFd, int fd) {
    const std::string folder = fdPath(folderFd), path = fdPath(fd);
    if (folder.empty() || path.empty() || path.front() != '/') return false;
    if (folder == "/" || path == folder) return true;
    // The slash check keeps "/srv/media2" from counting as inside "/srv/media".
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

int reopenFd(int fd, int flags) {
    return ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), flags | O_CLOEXEC);
}

int openUnderRoot(int rootFd, const char* rel, int flags, std::uint64_t resolve) {
    int fd = openat2Resolve(rootFd, rel, flags, 0, resolve);
    // Only a refusal under the beneath mode gets the second attempt; other errors return with
    // errno as it stands.
    if (fd >= 0 || errno != EXDEV || resolve != resolveBeneath()) return fd;
    FdCloser ref(openat2Resolve(rootFd, rel, O_PATH | (flags & (O_NOFOLLOW | O_DIRECTORY)), 0, RESOLVE_NO_MAGICLINKS));
    if (ref.fd < 0) return -1;
    if (!insideFolder(rootFd, ref.fd)) {
        errno = EXDEV;
        return -1;
    }
    // ref closes its descriptor on return, so the caller needs a duplicate of its own.
    if ((flags & O_PATH) != 0) return ::fcntl(ref.fd, F_DUPFD_CLOEXEC, 0);
    return reopenFd(ref.fd, flags);
}

}  // namespace utils
