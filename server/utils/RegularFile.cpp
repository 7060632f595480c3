/*
 * Opens a regular file below a folder in two steps, first as a bare reference whose type is
 * checked, then for reading, and loads a descriptor into a string up to a size limit. The path
 * form splits at the last slash and goes through the folder form. Both readers pass the
 * descriptor, or -1, to one loop that closes it.
 */
#include "utils/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utils/Beneath.h"

namespace utils {

int openRegularBeneath(const std::string& folder, const std::string& rel) {
    FdCloser dir(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) return -1;
    // A bare reference first: what it names is looked at before anything is opened for reading.
    FdCloser ref(openUnderRoot(dir.fd, rel.c_str(), O_PATH, resolveBeneath()));
    if (ref.fd < 0) return -1;
    struct stat st {};
    if (::fstat(ref.fd, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = ENOENT;
        return -1;
    }
    // Reopens the checked reference instead of looking the name up again, so a name replaced in
    // between does not change what is read.
    return reopenFd(ref.fd, O_RDONLY | O_NONBLOCK | O_NOCTTY);
}

int openRegularFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return openRegularBeneath(".", path);
    // For "/a.srt" the slash is at 0 and the cut would leave an empty folder, which the opener
    // takes as the current one.
    return openRegularBeneath(slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1));
}

Result<std::string> readOpenedFile(int opened, const std::string& name, std::size_t maxBytes) {
    FdCloser fd(opened);
    if (fd.fd < 0) return Error::plain("cannot open " + name + ": " + std::strerror(errno));
    std::string content;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error::plain("cannot read " + name + ": " + std::strerror(errno));
        if (n == 0) return content;
        // Tested before appending, so `content` never outgrows the limit; exactly `maxBytes` still
        // passes.
        if (content.size() + static_cast<std::size_t>(n) > maxBytes)
            return Error::plain(name + " is larger than " + std::to_string(maxBytes) + " bytes");
        content.append(buf, static_cast<std::size_t>(n));
    }
}

Result<std::string> readRegularFileBeneath(const std::string& folder, const std::string& rel, std::size_t maxBytes) {
    return readOpenedFile(openRegularBeneath(folder, rel), rel, maxBytes);
}

Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes) {
    return readOpenedFile(openRegularFile(path), path, maxBytes);
}

}  // namespace utils
