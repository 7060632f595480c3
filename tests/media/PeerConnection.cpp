/*
 * Speaks just enough HTTP/1.1 over a blocking TCP socket to send GET requests and read the answers
 * in controlled steps. Bytes from the socket collect in raw_, and what the parsing has not reached
 * yet stays there for the next call. Call send, then readHead, then readChunkedBody; the last can
 * be called again with a larger limit, because chunkLeft_ remembers the place inside a chunk.
 */
#include "media/PeerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace mediatest {

PeerConnection::PeerConnection(const char* from, unsigned short port, int receiveBuffer)
    : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // The local port stays 0, so the system picks a free one and bind fixes just the source
    // address. A constructor that throws gets no destructor call, hence the close here.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot connect from " + std::string(from));
    }
}

PeerConnection::~PeerConnection() { ::close(fd_); }

void PeerConnection::hangUp() { ::shutdown(fd_, SHUT_RDWR); }

void PeerConnection::send(const std::string& target, const std::string& after) {
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: test\r\n\r\n" + after;
    if (::write(fd_, req.data(), req.size()) != static_cast<ssize_t>(req.size())) throw std::runtime_error("write");
}

bool PeerConnection::fill() {
    char buf[16384];
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    raw_.append(buf, static_cast<std::size_t>(n));
    return true;
}

Head PeerConnection::readHead() {
    std::size_t end;
    while ((end = raw_.find("\r\n\r\n")) == std::string::npos)
        if (!fill()) throw std::runtime_error("connection closed before the head");
    // Keeps the line end of the last header, so the search for a value's end succeeds even when
    // Retry-After comes last.
    const std::string head = raw_.substr(0, end + 2);
    raw_.erase(0, end + 4);
    Head h;
    h.status = std::stoi(head.substr(9, 3));
    if (auto at = head.find("\r\nRetry-After: "); at != std::string::npos)
        h.retryAfter = head.substr(at + 15, head.find("\r\n", at + 15) - at - 15);
    return h;
}

PeerConnection::BodyRead PeerConnection::readChunkedBody(std::string& body, std::size_t enough) {
    for (;;) {
        if (chunkLeft_ > 0) {
            // the chunk's data, then its line end
            const std::size_t take = std::min(chunkLeft_, raw_.size());
            // Holds back the two line-end bytes. With a chunk of 5, chunkLeft_ starts at 7; if 6
            // bytes have arrived, take is 6 and data 5, and the remaining 1 is then dropped with
            // data 0.
            const std::size_t data = chunkLeft_ > 2 ? std::min(take, chunkLeft_ - 2) : 0;
            body.append(raw_, 0, data);
            raw_.erase(0, take);
            chunkLeft_ -= take;
            if (body.size() >= enough) return BodyRead::Enough;
            if (chunkLeft_ > 0 && !fill()) return BodyRead::Cut;
            continue;
        }
        const auto line = raw_.find("\r\n");
        if (line == std::string::npos) {
            if (!fill()) return BodyRead::Cut;
            continue;
        }
        const std::size_t size = std::stoul(raw_.substr(0, line), nullptr, 16);
        if (size == 0) {
            while (raw_.find("\r\n\r\n") == std::string::npos)
                if (!fill()) return BodyRead::Cut;
            return BodyRead::Ended;
        }
        raw_.erase(0, line + 2);
        chunkLeft_ = size + 2;
    }
}

}  // namespace mediatest
