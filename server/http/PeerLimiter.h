#pragma once
// Internal to the HTTP layer: counts open connections per peer address and in total, and turns
// away a peer over its share. The machine itself is never turned away.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "http/Server.h"

namespace http {

class PeerLimiter {
public:
    explicit PeerLimiter(const ConnectionCaps& caps);

    // Counts a new connection from `address` (as text); false when it must be refused.
    bool admit(const std::string& address);
    void release(const std::string& address);
    std::size_t totalCap() const { return total_; }

    // 127.0.0.1 and ::1: the administrator on this machine.
    static bool isMachineItself(const std::string& address);
    // The peer address of a connected socket as text ("" when unknown); an IPv4-mapped IPv6
    // address is given in its IPv4 form.
    static std::string peerAddressOf(int fd);

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> perPeer_;
    std::size_t open_ = 0;  // counted connections (the machine's own are not counted)
    std::size_t perPeerCap_;
    std::size_t total_;
};

}  // namespace http
