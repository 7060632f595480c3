#pragma once
// Internal to the HTTP layer: one budget for the request bodies that all connections together
// hold in memory, so that many slow or unfinished bodies cannot exhaust it even when each stays
// below its route's limit. A body takes its bytes as they arrive, never what its head announces,
// so a peer that announces much and sends nothing holds nothing. One network address holds at
// most its share, and LAN addresses together leave the machine itself a reserve of its own.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace http {

struct BodyBudgetShares {
    std::size_t total = 0;
    std::size_t perPeer = 0;         // most one LAN address holds at once
    std::size_t machineReserve = 0;  // never taken by LAN addresses
};

class BodyBudget {
public:
    explicit BodyBudget(const BodyBudgetShares& shares);

    // Takes n bytes for `peer`; false (and nothing taken) when the budget or the peer's share
    // cannot cover them.
    bool take(const std::string& peer, bool machine, std::size_t n);
    void give(const std::string& peer, bool machine, std::size_t n);

    // What one request holds; given back when the request ends.
    class Lease {
    public:
        Lease(BodyBudget& b, std::string peer);
        ~Lease() { budget_.give(peer_, machine_, held_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Grows the lease to at least n bytes; false when the budget cannot cover it.
        bool growTo(std::size_t n);

    private:
        BodyBudget& budget_;
        std::string peer_;
        bool machine_;
        std::size_t held_ = 0;
    };

private:
    const BodyBudgetShares shares_;
    std::mutex mutex_;
    std::size_t used_ = 0;     // by everyone
    std::size_t lanUsed_ = 0;  // by LAN addresses
    std::unordered_map<std::string, std::size_t> perPeer_;  // LAN addresses holding bytes
};

}  // namespace http
