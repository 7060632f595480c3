#pragma once
// openat2(2) with a resolve mode, through syscall() (glibc 2.36 has no wrapper): files named by
// a path inside a folder are opened without leaving that folder.
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>

namespace utils {

// Closes a plain descriptor at the end of its scope.
struct FdCloser {
    explicit FdCloser(int f) : fd(f) {}
    ~FdCloser() { if (fd >= 0) ::close(fd); }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
    int fd;
};

// Like openat(dirfd, path, flags | O_CLOEXEC, mode) with the RESOLVE_* bits of `resolve`.
// Retries the kernel's EAGAIN (a rename raced with the lookup). -1 and errno on failure.
int openat2Resolve(int dirfd, const char* path, int flags, mode_t mode, std::uint64_t resolve);

// The resolve modes: beneath a folder (no absolute link, no ".." above it), or inside a folder
// taken as "/" (right for the file system's own root).
std::uint64_t resolveBeneath();
std::uint64_t resolveInRoot();

// Reopens a descriptor (an O_PATH one too) with other flags, through its /proc entry: the same
// file, not looked up by name again.
int reopenFd(int fd, int flags);

// Opens `rel` (clean, relative, no ".." element) below the root folder `rootFd` with the mode
// `resolve`. Under resolveBeneath() a link that the kernel refuses (an absolute link, or one
// that climbs with "..") is followed once more without limits, as a bare O_PATH reference,
// and accepted only when the file it reached lies inside the root; the reference is then
// reopened with `flags`, so nothing outside the root is ever opened for reading or writing.
// EXDEV when the path leads outside.
int openUnderRoot(int rootFd, const char* rel, int flags, std::uint64_t resolve);

}  // namespace utils
