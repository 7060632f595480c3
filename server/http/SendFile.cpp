#include "http/SendFile.h"

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>

#include <cerrno>

namespace http {

SendFileResult sendFileSome(int socket, int file, std::uint64_t& offset, std::size_t count) {
    // sendfile has no MSG_NOSIGNAL: SIGPIPE is blocked on the thread once, before its first
    // call, and stays blocked (four system calls around every call cost more than the call on a
    // fast link). A SIGPIPE raised for a closed peer then stays pending on this thread, which
    // never takes it; a child started from it gets a clean mask and no pending signal.
    thread_local const bool pipeBlocked = [] {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        return pthread_sigmask(SIG_BLOCK, &pipeOnly, nullptr) == 0;
    }();
    (void)pipeBlocked;

    SendFileResult result;
    ssize_t n;
    do {
        auto off = static_cast<off_t>(offset);
        n = ::sendfile(socket, file, &off, count);
        if (n > 0) offset = static_cast<std::uint64_t>(off);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        result.sent = static_cast<std::size_t>(n);
    } else if (n == 0) {
        result.error = EIO;  // the file is shorter than announced
    } else if (errno == EAGAIN) {
        result.wouldBlock = true;
    } else {
        result.error = errno;
    }
    return result;
}

}  // namespace http
