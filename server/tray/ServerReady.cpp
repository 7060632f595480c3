/*
 * Polls a host and port over TCP until something accepts or a deadline passes. waitForServerReady
 * splits the address, then loops: it sleeps, checks the deadline, asks the caller's predicate and
 * only then lets connectsWithin try the port. A connection serves as proof only, so its socket is
 * closed at once.
 */
#include "tray/ServerReady.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>
#include <iostream>
#include <thread>

namespace tray {
namespace {

bool connectsWithin(const std::string& host, const std::string& port,
                    std::chrono::milliseconds limit) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool connected = false;
    // The limit applies to each resolved address in turn: a name with two silent addresses can
    // take twice as long.
    for (addrinfo* a = found; a && !connected; a = a->ai_next) {
        int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int soError = 0;
            socklen_t len = sizeof soError;
            // A refused connect also wakes poll, so SO_ERROR decides whether the connection really
            // stands.
            connected = poll(&p, 1, static_cast<int>(limit.count())) == 1 &&
                        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}

}  // namespace

bool waitForServerReady(const std::string& serverAddr,
                        const std::function<bool()>& ownServerListens,
                        std::chrono::milliseconds limit) {
    const auto colon = serverAddr.rfind(':');
    std::string host = colon == std::string::npos ? serverAddr : serverAddr.substr(0, colon);
    const std::string port = colon == std::string::npos ? "" : serverAddr.substr(colon + 1);
    if (host.empty() || host == "0.0.0.0") host = "127.0.0.1";

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Checked after the sleep, so a limit of 500 ms or less ends without a try.
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (ownServerListens() && connectsWithin(host, port, std::chrono::seconds(1))) {
            std::cout << "服务器已准备就绪" << std::endl;
            return true;
        }
    }
    std::cout << "等待服务器启动超时" << std::endl;
    return false;
}

}  // namespace tray
