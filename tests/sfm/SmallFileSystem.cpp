/*
 * Mounts a tmpfs of the given size in the constructor and detaches it in the destructor, but only
 * if mounting had succeeded.
 */
#include "sfm/SmallFileSystem.h"

#include <sys/mount.h>

#include <string>

namespace sfmtest {

SmallFileSystem::SmallFileSystem(const std::filesystem::path& at, std::uint64_t bytes) : at_(at) {
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
    // MNT_DETACH lets this work even while files there are open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

}  // namespace sfmtest
