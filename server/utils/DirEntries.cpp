/*
 * Lists a folder by calling getdents64 directly into a 32 KiB stack buffer until it returns 0,
 * walking each batch record by record.
 */
#include "utils/DirEntries.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace utils {
namespace {

// The kernel's record layout of getdents64(2).
struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

int readDirEntries(int dirFd, std::vector<DirEntry>& out) {
    alignas(8) char buf[32768];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dirFd, buf, sizeof buf);
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            // Moves on before the dot check, whose `continue` would otherwise meet the same record
            // forever; records vary in length with their names.
            off += d->d_reclen;
            std::string_view name(d->d_name);
            if (name == "." || name == "..") continue;
            out.push_back({std::string(name), d->d_type});
        }
    }
}

}  // namespace utils
