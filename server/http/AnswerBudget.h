#pragma once
// Internal to the HTTP layer: one budget for the answers held in memory until their readers have
// taken them. A client that asks and never reads leaves its answer waiting in the server; without
// a bound, a few addresses asking large pages that way exhaust the memory.
//
// Whether a request is served is decided before its handler runs, from what its address holds;
// the answer of a handler that ran is always sent (and counted, even past a share), since a write
// refused after it was done would be done again by a client that retries. One LAN address is
// served while it holds less than its share. Once all LAN addresses together hold the total, only
// the addresses holding less than a fair part of it (the total divided among the addresses
// holding answers) are served: an address holding nothing or little is still answered, however
// many others hoard. Past twice the total no LAN request is served, so the memory stays bounded:
// at most twice the total, plus one answer of each handler running at that moment (one address
// likewise holds at most its share plus the answers of its handlers running at once). The
// machine itself has a budget of its own, which LAN addresses cannot touch.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace http {

struct AnswerBudgetShares {
    std::size_t total = 0;    // all LAN addresses together, before only the fair parts are served
    std::size_t perPeer = 0;  // what one LAN address may hold and still be served
    std::size_t machine = 0;  // the machine's own answers, counted apart
};

class AnswerBudget {
public:
    explicit AnswerBudget(const AnswerBudgetShares& shares);

    // What one answer holds while it is sent; given back when its exchange ends.
    class Lease {
    public:
        Lease(AnswerBudget& b, std::string peer);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Whether a request of the address may be served now; asked before its handler runs.
        bool admits() const;
        // Counts n bytes of an answer that will be sent, whatever the shares.
        void hold(std::size_t n);

    private:
        AnswerBudget& budget_;
        std::string peer_;
        bool machine_;
        std::size_t held_ = 0;
    };

private:
    bool admits(const std::string& peer, bool machine);
    void add(const std::string& peer, bool machine, std::size_t n);
    void give(const std::string& peer, bool machine, std::size_t n);

    const AnswerBudgetShares shares_;
    std::mutex mutex_;
    std::size_t machineHeld_ = 0;
    std::size_t lanHeld_ = 0;
    std::unordered_map<std::string, std::size_t> perPeer_;  // LAN addresses holding bytes
};

}  // namespace http
