/*
 * Replaces a file so that readers see either the old content or the complete new one, and reads
 * whole files. writeFileAtomic fills a temporary file, syncs and closes it, renames it over the
 * target and then syncs the folder. A failure up to the rename leaves the target as it was.
 */
#include "utils/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace utils {
namespace {

utils::Error failure(std::string_view step, const std::filesystem::path& path, int err) {
    return utils::Error::plain(std::string(step) + " " + path.string() + ": " + errnoText(err));
}

// write may take fewer bytes than asked, so the loop drops the written part and continues. On
// false, errno still holds the cause.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable, as best effort: the new content is already in place.
void syncFolder(const std::filesystem::path& folder) {
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

std::string errnoText(int err) {
    std::string text = std::strerror(err);
    // "No such file" becomes "no such file"; a word starting with two capitals is left alone.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || !(text[1] >= 'A' && text[1] <= 'Z')))
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

utils::Error writeFileAtomic(const std::filesystem::path& path, std::string_view content, unsigned mode) {
    // Sits beside the target because rename works only within one filesystem.
    std::string temp = path.string() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return failure("create", temp, errno);
    const auto abandon = [&](std::string_view step) {
        // Saved first, since close and unlink may overwrite errno.
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return failure(step, temp, err);
    };
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode regardless of the
    // umask.
    if (::fchmod(fd, mode) != 0) return abandon("chmod");
    if (!writeAll(fd, content)) return abandon("write");
    if (::fsync(fd) != 0) return abandon("sync");
    // abandon is not used from here on, as it would close fd a second time.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure("close", temp, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        return failure("rename", path, err);
    }
    syncFolder(path.parent_path());
    return {};
}

utils::Result<std::string> readWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure("open", path, errno);
    std::string content;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return failure("read", path, err);
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return content;
}

}  // namespace utils
