#include "processorsFFmpeg/ToolMemo.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "processorsFFmpeg/FileStamp.h"

namespace processorsFFmpeg {
namespace {

constexpr std::uint32_t kFolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// A found tool's own file: rewritten in place, its attributes changed, removed or moved.
constexpr std::uint32_t kFileChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr int kMaxLinkHops = 40;  // as the kernel follows at most

std::string searchPath() {
    const char* env = std::getenv("PATH");
    return env ? env : "";
}

// The working directory's identity: relative paths ("ffmpeg/ffmpeg", PATH entries such as ".")
// and the watch on "." belong to it.
std::optional<std::pair<dev_t, ino_t>> workingDirectory() {
    struct stat st {};
    if (::stat(".", &st) != 0) return std::nullopt;
    return std::pair{st.st_dev, st.st_ino};
}

// The folders whose entries decide a lookup under this PATH.
std::vector<std::filesystem::path> decidingFolders(const std::string& path) {
    std::vector<std::filesystem::path> folders{".", "ffmpeg"};
    for (std::size_t from = 0; from <= path.size();) {
        std::size_t to = path.find(':', from);
        if (to == std::string::npos) to = path.size();
        folders.emplace_back(to == from ? std::string(".") : path.substr(from, to - from));
        from = to + 1;
    }
    return folders;
}

// Watches `folder`, or the nearest existing parent of a folder that does not exist (yet), where
// its creation shows.
bool watch(int fd, std::filesystem::path folder) {
    for (;;) {
        if (::inotify_add_watch(fd, folder.c_str(), kFolderChanges) >= 0) return true;
        if (errno != ENOENT && errno != ENOTDIR) return false;
        std::filesystem::path parent = folder.parent_path();
        if (parent.empty()) parent = ".";
        if (parent == folder) return false;
        folder = std::move(parent);
    }
}

// Watches the file a found tool's path names: the file itself, and the folder of every link on
// the way to it (a link pointed elsewhere), so that no stat is needed to know it unchanged.
bool watchToolFile(int fd, const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path at = path;
    for (int hop = 0; hop < kMaxLinkHops && std::filesystem::is_symlink(at, ec); ++hop) {
        const std::filesystem::path target = std::filesystem::read_symlink(at, ec);
        if (ec) return false;
        at = target.is_absolute() ? target : at.parent_path() / target;
        if (!watch(fd, at.has_parent_path() ? at.parent_path() : std::filesystem::path("."))) return false;
    }
    return ::inotify_add_watch(fd, path.c_str(), kFileChanges) >= 0;  // follows the links to the file
}

// Whether an event came since the last look; the queue is emptied.
bool changedSinceLastLook(int fd) {
    alignas(inotify_event) char buf[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            changed = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return changed || !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }
}

class Memo {
public:
    std::optional<std::string> find(const std::string& tool) {
        std::lock_guard lock(mutex_);
        if (!stillWatching()) return std::nullopt;
        auto it = found_.find(tool);
        if (it == found_.end()) return std::nullopt;
        return it->second.path;
    }

    std::optional<FileStamp> stampOf(const std::string& tool, const std::string& path) {
        std::lock_guard lock(mutex_);
        auto it = found_.find(tool);
        if (it == found_.end() || it->second.path != path) return std::nullopt;
        return it->second.stamp;
    }

    // Watches the deciding folders before a lookup; gives the generation its result belongs to.
    std::optional<std::uint64_t> watchBeforeLookup() {
        std::lock_guard lock(mutex_);
        if (!stillWatching()) {
            fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (fd_ < 0) return std::nullopt;
            path_ = searchPath();
            cwd_ = workingDirectory();
        }
        for (const auto& folder : decidingFolders(path_)) {
            if (!watch(fd_, folder)) {
                forget();
                return std::nullopt;
            }
        }
        return generation_;
    }

    // Keeps the result of a lookup made after watchBeforeLookup gave `generation`, unless
    // something changed since.
    void remember(std::uint64_t generation, const std::string& tool, const std::string& path) {
        std::lock_guard lock(mutex_);
        if (!stillWatching() || generation != generation_) return;
        const auto stamp = FileStamp::of(path);
        if (!stamp) return;
        if (!watchToolFile(fd_, path)) {
            forget();
            return;
        }
        found_[tool] = {path, *stamp};
    }

private:
    struct Found {
        std::string path;
        FileStamp stamp;
    };

    // Whether the watches still describe this process's PATH and working directory and no
    // watched folder changed; forgets everything otherwise.
    bool stillWatching() {
        if (fd_ < 0) return false;
        if (changedSinceLastLook(fd_) || searchPath() != path_ || workingDirectory() != cwd_) {
            forget();
            return false;
        }
        return true;
    }
    void forget() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        found_.clear();
        ++generation_;
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::uint64_t generation_ = 0;
    std::string path_;
    std::optional<std::pair<dev_t, ino_t>> cwd_;
    std::map<std::string, Found> found_;
};

Memo& memo() {
    static Memo m;
    return m;
}

}  // namespace

utils::Result<std::string> RememberedLookup(const std::string& tool,
                                            const std::function<utils::Result<std::string>()>& lookup) {
    if (auto path = RememberedPath(tool)) return *path;
    auto& m = memo();
    const auto generation = m.watchBeforeLookup();
    auto found = lookup();
    if (found && generation) m.remember(*generation, tool, *found);
    return found;
}

std::optional<std::string> RememberedPath(const std::string& tool) { return memo().find(tool); }

std::optional<FileStamp> RememberedStamp(const std::string& tool, const std::string& path) {
    return memo().stampOf(tool, path);
}

}  // namespace processorsFFmpeg
