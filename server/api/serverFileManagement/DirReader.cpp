#include "api/serverFileManagement/DirReader.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "api/serverFileManagement/SysError.h"

namespace serverFileManagement {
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

utils::Result<std::vector<DirItem>> readDirItems(int dirFd, const std::string& shownPath) {
    std::vector<DirItem> items;
    alignas(8) char buf[32768];
    for (;;) {
        long n = ::syscall(SYS_getdents64, dirFd, buf, sizeof buf);
        if (n < 0) return sysError("readdirent", shownPath, errno);
        if (n == 0) break;
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<LinuxDirent64*>(buf + off);
            off += d->d_reclen;
            std::string_view name(d->d_name);
            if (name == "." || name == "..") continue;
            items.push_back({std::string(name), d->d_type});
        }
    }
    return items;
}

}  // namespace serverFileManagement
