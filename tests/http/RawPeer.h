#pragma once
// A plain TCP connection to a test server from a chosen loopback address (127.0.0.2, 127.0.0.3 …
// stand for LAN peers; 127.0.0.1 is the machine itself).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace httptest {

class RawPeer {
public:
    using Clock = std::chrono::steady_clock;

    // `receiveBuffer`: the size of this side's receive buffer (0: the system's), small for a
    // client that reads little. Such a client also asks for small segments, which keeps the
    // server's send buffer near 100 KB (with loopback's 64 KB segments it grows to some 3 MB).
    RawPeer(unsigned short port, const char* from, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            const int segment = 536;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
        }
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawPeer() { ::close(fd_); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    void send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the server closes (or 5 s pass).
    std::string readToEnd() {
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    bool connected() const { return connected_; }
    // Reads `count` bytes (fewer when the server closes or 5 s pass first); gives how many came.
    std::size_t skip(std::size_t count) {
        char buf[16384];
        std::size_t got = 0;
        for (ssize_t n; got < count && (n = ::recv(fd_, buf, std::min(sizeof buf, count - got), 0)) > 0;)
            got += static_cast<std::size_t>(n);
        return got;
    }
    // Says this side sends no more (a FIN), still reading.
    void halfClose() { ::shutdown(fd_, SHUT_WR); }
    // An answer's head, up to its blank line, and not a byte more ("" when the server closed
    // or 5 s passed first).
    std::string readHead() {
        std::string head;
        char c;
        while (!head.ends_with("\r\n\r\n"))
            if (::recv(fd_, &c, 1, 0) != 1) return "";
            else head.push_back(c);
        return head;
    }
    // Everything until the server closes, or nothing when it has not closed within `limit`.
    std::optional<std::string> readUntilClosed(std::chrono::milliseconds limit) {
        std::string all;
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return all;
            all.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits until the server's process has read every byte sent on this connection (nothing
    // waits in this side's send queue nor in the server side's receive queue, as the kernel
    // lists them in /proc/net/tcp); false when `limit` passed first.
    bool waitUntilServerReadAll(std::chrono::milliseconds limit) const {
        const auto deadline = Clock::now() + limit;
        while (queuedBytes() != 0) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    static std::string endpoint(const sockaddr_in& a) {
        char text[32];
        std::snprintf(text, sizeof text, "%08X:%04X", a.sin_addr.s_addr, ntohs(a.sin_port));
        return text;
    }

    // Bytes in flight between this socket and its server (unknown counts as in flight).
    long queuedBytes() const {
        sockaddr_in mine{}, theirs{};
        socklen_t len = sizeof mine;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&mine), &len) != 0) return -1;
        len = sizeof theirs;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&theirs), &len) != 0) return 0;  // closed: nothing waits
        const std::string here = endpoint(mine), there = endpoint(theirs);
        std::ifstream table("/proc/net/tcp");
        std::string line;
        long queued = 0;
        int found = 0;
        std::getline(table, line);  // the column names
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues;
            fields >> slot >> local >> remote >> state >> queues;
            const bool ours = local == here && remote == there, serverSide = local == there && remote == here;
            if (!ours && !serverSide) continue;
            ++found;
            // tx_queue:rx_queue; what waits for this side to read is not counted.
            const std::size_t colon = queues.find(':');
            queued += std::stol(ours ? queues.substr(0, colon) : queues.substr(colon + 1), nullptr, 16);
        }
        return found > 0 ? queued : -1;  // a server side already closed has nothing left to read
    }

    int fd_;
    bool connected_ = false;
};

}  // namespace httptest
