#pragma once
// Internal to the HTTP layer: one budget for the request bodies that all connections together
// hold in memory, so that many slow or unfinished bodies cannot exhaust it even when each stays
// below its route's limit. A body takes its bytes as they arrive, never what its head announces,
// so a peer that announces much and sends nothing holds nothing.
//
// LAN addresses share the budget: one address holds at most its share, and large bodies together
// leave a reserve that only small ones (a catalogue query, a login) may take, so that a few
// addresses sending large bodies slowly never make a small body wait. The machine itself has a
// budget of its own, which LAN addresses cannot touch.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace http {

struct BodyBudgetShares {
    std::size_t total = 0;         // all LAN addresses together
    std::size_t perPeer = 0;       // most one LAN address holds at once
    std::size_t smallReserve = 0;  // of the total, never taken by large bodies
    std::size_t machine = 0;       // the machine's own bodies, counted apart
};

class BodyBudget {
public:
    // A body is small while it announces (or, of unknown length, holds) at most this much.
    static constexpr std::size_t kSmallBody = 64 * 1024;

    explicit BodyBudget(const BodyBudgetShares& shares);

    // What one request holds; given back when the request ends.
    class Lease {
    public:
        // `announced`: the length the head gave, if any.
        Lease(BodyBudget& b, std::string peer, std::optional<std::uint64_t> announced);
        ~Lease() { budget_.give(peer_, machine_, large_, held_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Grows the lease to at least n bytes; false (and nothing more taken) when the budget
        // cannot cover it.
        bool growTo(std::size_t n);

    private:
        BodyBudget& budget_;
        std::string peer_;
        bool machine_;
        std::optional<std::uint64_t> announced_;
        bool large_ = false;
        std::size_t held_ = 0;
    };

private:
    // Takes n more bytes for a body of `peer` that holds `held` and counts as large (`large`)
    // afterwards (`wasLarge` before); false, and nothing taken, when a share cannot cover it.
    bool take(const std::string& peer, bool machine, std::size_t held, bool wasLarge, bool large, std::size_t n);
    void give(const std::string& peer, bool machine, bool large, std::size_t n);

    const BodyBudgetShares shares_;
    std::mutex mutex_;
    std::size_t machineUsed_ = 0;
    std::size_t lanUsed_ = 0;
    std::size_t largeUsed_ = 0;  // by large LAN bodies
    std::unordered_map<std::string, std::size_t> perPeer_;  // LAN addresses holding bytes
};

}  // namespace http
