/*
 * Keeps connection counts under one mutex, keyed by the peer's address text. The text from
 * peerAddressOf can serve as the key for admit, and a successful admit must be matched by one
 * release with the same text, or the counts drift. Loopback peers bypass the counting on both
 * sides.
 */
#include "http/PeerLimiter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>

namespace http {
namespace {

// Descriptors kept free for files, pipes, database connections and the machine's own peers.
constexpr std::size_t kDescriptorReserve = 512;

// Raises the soft descriptor limit to the hard one and derives the connection cap from it.
std::size_t capFromDescriptorLimit() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return 512;
    if (lim.rlim_cur < lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = std::min<rlim_t>(lim.rlim_max, 1 << 20);
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    const std::size_t soft = lim.rlim_cur == RLIM_INFINITY ? (1 << 20) : static_cast<std::size_t>(lim.rlim_cur);
    // Small limits are halved instead of losing the whole reserve: 4096 gives 3584, while 1024
    // gives 512.
    return soft > 2 * kDescriptorReserve ? soft - kDescriptorReserve : soft / 2;
}

}  // namespace

// A total of 0 means the cap is derived from the descriptor limit, which also raises that limit
// for the process.
PeerLimiter::PeerLimiter(const ConnectionCaps& caps)
    : perPeerCap_(caps.perPeer), total_(caps.total ? caps.total : capFromDescriptorLimit()) {}

bool PeerLimiter::isMachineItself(const std::string& address) {
    return address == "127.0.0.1" || address == "::1";
}

std::string PeerLimiter::peerAddressOf(int fd) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&addr)->sin_addr, text, sizeof text);
    } else if (addr.ss_family == AF_INET6) {
        const in6_addr& a6 = reinterpret_cast<sockaddr_in6*>(&addr)->sin6_addr;
        // The IPv4 address sits in the last four of the 16 bytes. Converting it gives a client one
        // key whether it arrives over an IPv4 or a dual-stack socket, and lets mapped loopback
        // match isMachineItself.
        if (IN6_IS_ADDR_V4MAPPED(&a6))
            ::inet_ntop(AF_INET, a6.s6_addr + 12, text, sizeof text);
        else
            ::inet_ntop(AF_INET6, &a6, text, sizeof text);
    }
    return text;
}

bool PeerLimiter::admit(const std::string& address) {
    if (isMachineItself(address)) return true;
    std::lock_guard lock(mutex_);
    std::size_t& mine = perPeer_[address];
    if (mine >= perPeerCap_ || open_ >= total_) {
        // The lookup above inserted a zero entry for a new address; without this, refused peers
        // would make the map grow.
        if (mine == 0) perPeer_.erase(address);
        return false;
    }
    ++mine;
    ++open_;
    return true;
}

void PeerLimiter::release(const std::string& address) {
    if (isMachineItself(address)) return;
    std::lock_guard lock(mutex_);
    auto it = perPeer_.find(address);
    // An address with no count leaves open_ untouched, which keeps it from wrapping below zero.
    if (it == perPeer_.end()) return;
    if (--it->second == 0) perPeer_.erase(it);
    --open_;
}

}  // namespace http
