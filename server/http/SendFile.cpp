#include "http/SendFile.h"

#include <pthread.h>
#include <signal.h>
#include <sys/sendfile.h>

#include <cerrno>
#include <ctime>

namespace http {

SendFileResult sendFileSome(int socket, int file, std::uint64_t& offset, std::size_t count) {
    // sendfile has no MSG_NOSIGNAL: block SIGPIPE on this thread for the call and swallow the
    // signal it may leave pending. That includes a call that still reports bytes sent: it sends
    // in pieces, and a peer gone after the first of them raises the signal for the next one.
    sigset_t pipeOnly, old, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    sigpending(&pending);
    bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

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
    if (!alreadyPending) {
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            timespec zero{};
            sigtimedwait(&pipeOnly, nullptr, &zero);
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return result;
}

}  // namespace http
