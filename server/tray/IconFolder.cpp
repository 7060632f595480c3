#include "tray/IconFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace tray {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kPrefix = "trovix-tray-";

std::string runtimeDir() {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime ? runtime : "/tmp";
}

int openFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether the folder open as `fd` still stands at `path` (another start may have removed it).
bool standsAt(int fd, const std::string& path) {
    struct stat opened {}, named{};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removes the folder whose lock this process has just taken, and lets the lock go.
void removeLocked(int fd, const std::string& path) {
    if (standsAt(fd, path)) {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    ::close(fd);
}

// This process's folder. The process may end from any thread (a server that cannot listen ends
// it with status 1) while the menu is still being made: the folder is removed once, and none is
// made after that.
struct OwnFolder {
    std::mutex mutex;
    std::string path;
    int lock = -1;  // open, and locked, until the folder is removed
    bool removed = false;
};

OwnFolder& ownFolder() {
    static auto* folder = new OwnFolder;  // never destroyed: exit handlers still use it
    return *folder;
}

}  // namespace

std::string MakeIconFolder(std::string_view png, std::string_view iconName) {
    OwnFolder& folder = ownFolder();
    std::lock_guard lock(folder.mutex);
    if (folder.removed) return {};
    // Another start may remove the new folder before it is locked, taking it for a stale one:
    // then another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::string path = runtimeDir() + "/" + std::string(kPrefix) + "XXXXXX";
        if (!mkdtemp(path.data())) return {};  // mkdtemp makes the folder with mode 0700
        const int fd = openFolder(path);
        if (fd < 0) return {};
        if (flock(fd, LOCK_EX) != 0) {
            removeLocked(fd, path);
            return {};
        }
        if (!standsAt(fd, path)) {
            ::close(fd);
            continue;
        }
        std::ofstream(path + "/" + std::string(iconName) + ".png", std::ios::binary)
            .write(png.data(), static_cast<std::streamsize>(png.size()));
        folder.path = path;
        folder.lock = fd;
        return path;
    }
    return {};
}

void RemoveIconFolder() {
    OwnFolder& folder = ownFolder();
    std::lock_guard lock(folder.mutex);
    folder.removed = true;
    if (folder.path.empty()) return;
    removeLocked(folder.lock, folder.path);
    folder.path.clear();
    folder.lock = -1;
}

void RemoveStaleIconFolders() {
    std::string own;
    {
        std::lock_guard lock(ownFolder().mutex);
        own = ownFolder().path;
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runtimeDir(), ec)) {
        const std::string path = entry.path().string();
        if (!entry.path().filename().string().starts_with(kPrefix) || path == own) continue;
        const int fd = openFolder(path);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeLocked(fd, path);
            continue;
        }
        // Its copy runs: the lock comes free when that copy ends, however it ends.
        std::thread([fd, path] {
            if (flock(fd, LOCK_EX) == 0) {
                removeLocked(fd, path);
            } else {
                ::close(fd);
            }
        }).detach();
    }
}

}  // namespace tray
