#pragma once
// Internal to the HTTP layer: one budget for the request bodies that all connections together
// hold in memory, so that many slow or unfinished bodies cannot exhaust it even when each stays
// below its route's limit. A body takes its bytes as they arrive, never what its head announces,
// so a peer that announces much and sends nothing holds nothing.
//
// LAN addresses share the budget: one address holds at most its share. The last part of the
// budget is a reserve that only small bodies (a catalogue query, a login) take, once the rest is
// full, and of the reserve one address takes only a small part: so neither a few addresses
// sending large bodies slowly nor many addresses each holding small bodies make the small body
// of another address wait (the reserve takes in the small bodies of as many addresses as it has
// parts, less one). The machine itself has a budget of its own, which LAN addresses cannot touch.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace http {

struct BodyBudgetShares {
    std::size_t total = 0;          // all LAN addresses together
    std::size_t perPeer = 0;        // most one LAN address holds at once
    std::size_t smallReserve = 0;   // of the total, never taken by large bodies
    std::size_t smallPerPeer = 0;   // of the reserve, most one LAN address holds
    std::size_t machine = 0;        // the machine's own bodies, counted apart
};

class BodyBudget {
    // Bytes held, and of them those in the reserve (small bodies' only).
    struct Held {
        std::size_t bytes = 0;
        std::size_t reserve = 0;
    };

public:
    // A body is small while it announces (or, of unknown length, holds) at most this much.
    static constexpr std::size_t kSmallBody = 64 * 1024;

    explicit BodyBudget(const BodyBudgetShares& shares);

    // What one request holds; given back when the request ends.
    class Lease {
    public:
        // `announced`: the length the head gave, if any.
        Lease(BodyBudget& b, std::string peer, std::optional<std::uint64_t> announced);
        ~Lease() { budget_.give(peer_, machine_, held_); }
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
        Held held_;
    };

private:
    // Takes n more bytes for a body of `peer` that holds `held` and counts as large (`large`)
    // afterwards; false, and nothing taken, when a share cannot cover it.
    bool take(const std::string& peer, bool machine, Held& held, bool large, std::size_t n);
    void give(const std::string& peer, bool machine, const Held& held);

    const BodyBudgetShares shares_;
    std::mutex mutex_;
    std::size_t machineUsed_ = 0;
    std::size_t openUsed_ = 0;     // by LAN bodies outside the reserve
    std::size_t reserveUsed_ = 0;  // by small LAN bodies in the reserve
    std::unordered_map<std::string, Held> perPeer_;  // LAN addresses holding bytes
};

}  // namespace http
