/*
 * Works out the writable room from a single fstatvfs call.
 */
#include "api/serverFileManagement/DiskReserve.h"

#include <sys/statvfs.h>

namespace serverFileManagement {

std::uint64_t roomAboveReserve(int fd) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return 0;
    const std::uint64_t unit = vfs.f_frsize;
    const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * unit;
    const std::uint64_t reserve = static_cast<std::uint64_t>(vfs.f_blocks) * unit / 20;
    // With 100 GB in total and 8 GB available, 3 GB remain; the comparison keeps the unsigned
    // subtraction from wrapping.
    return free > reserve ? free - reserve : 0;
}

}  // namespace serverFileManagement
