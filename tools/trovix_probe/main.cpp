// trovix_probe SOCKET_PATH
//
// Listens on the Unix socket SOCKET_PATH, says "ready\n" on standard output, takes exactly one
// connection (its parent's) and answers one request at a time until that connection closes:
//   request:  "file:<path>" NUL
//   answer:   "O" <JSON of the streams> NUL   or   "E" <failure text> NUL
// A file that crashes the demuxer ends this process only; the server starts a new one.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "ProbeJson.h"

namespace {

constexpr std::size_t kMaxRequest = 64 * 1024;

bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One NUL-terminated request; false at the end of the connection or on a malformed request.
bool readRequest(int fd, std::string& buffered, std::string& request) {
    for (;;) {
        std::size_t end = buffered.find('\0');
        if (end != std::string::npos) {
            request = buffered.substr(0, end);
            buffered.erase(0, end + 1);
            return true;
        }
        if (buffered.size() > kMaxRequest) return false;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffered.append(chunk, static_cast<std::size_t>(n));
    }
}

int listenOn(const char* path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof addr.sun_path) return -1;
    std::strcpy(addr.sun_path, path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: trovix_probe SOCKET_PATH\n");
        return 2;
    }
    av_log_set_level(AV_LOG_QUIET);
    int listener = listenOn(argv[1]);
    if (listener < 0) {
        std::perror("trovix_probe: listen");
        return 1;
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    int conn = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (conn < 0) return 1;

    std::string buffered, request;
    while (readRequest(conn, buffered, request)) {
        std::string error;
        std::string json = trovix_probe::probe(request, error);
        std::string answer = json.empty() ? "E" + error : "O" + json;
        answer.push_back('\0');
        if (!writeAll(conn, answer)) break;
    }
    ::close(conn);
    return 0;
}
