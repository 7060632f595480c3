/*
 * Answers HTTP requests on a loopback socket from one background thread, one connection at a time,
 * with bytes chosen by a callback. The constructor binds, listens and opens the wake pipe before
 * it starts the thread, so url() is usable once it returns. The thread waits on the socket and the
 * pipe together; the destructor writes to the pipe, joins, and only then closes the descriptors
 * the thread was using.
 */
#include "library/CannedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace libtest {

CannedHttpServer::CannedHttpServer(Answer answer) : answer_(std::move(answer)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port stays 0 here, so the kernel picks a free one; getsockname below reads the choice
    // back for url().
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::pipe2(wakeFd_, O_CLOEXEC) != 0) {
        throw std::runtime_error("canned server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

CannedHttpServer::~CannedHttpServer() {
    (void)::write(wakeFd_[1], "x", 1);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_[0]);
    ::close(wakeFd_[1]);
}

std::string CannedHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void CannedHttpServer::serve() {
    std::vector<int> silent;  // connections kept open without an answer
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) break;
        if (fds[1].revents) break;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string head;
        char buf[1024];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            head.append(buf, static_cast<std::size_t>(n));
        }
        // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 6 - 3 - 1 = 2
        // characters from 4, "/a". A head without a space gives an empty path.
        const auto sp = head.find(' ');
        const std::string path = sp == std::string::npos ? "" : head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        auto reply = answer_(path);
        if (!reply) {
            // Kept in the list so that the client sees silence, not end of file, until the loop
            // ends.
            silent.push_back(fd);
            continue;
        }
        std::size_t sent = 0;
        while (sent < reply->size()) {
            // write may take only a part, so the rest is sent from the offset reached so far.
            const ssize_t n = ::write(fd, reply->data() + sent, reply->size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    for (int fd : silent) ::close(fd);
}

std::string httpAnswer(const std::string& status, const std::string& body, const std::string& extraHeaders) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n" + extraHeaders + "Connection: close\r\n\r\n" + body;
}

}  // namespace libtest
