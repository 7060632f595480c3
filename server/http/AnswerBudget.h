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
// holding answers or running handlers) are served: an address holding nothing or little is still
// answered, however many others hoard. Past twice the total no LAN request is served. The machine
// itself has a budget of its own, which LAN addresses cannot touch.
//
// A handler's answer is known only once it ran, so a burst of requests from an address holding
// nothing would all pass before the first of their answers is counted. What is served therefore
// counts at once: a running handler of a LAN address weighs a provisional charge (an eighth of the
// share) until its answer replaces it. A request that fits the shares by what is counted, but not
// with its address's running handlers weighed in, waits for one of them to end and asks again; a
// refusal is decided by counted answers alone. So an address runs at most eight handlers at once
// while it holds nothing, fewer as it nears its part, and passes its part by at most one answer,
// or by what its answers exceed their provisional charges.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace http {

struct AnswerBudgetShares {
    std::size_t total = 0;    // all LAN addresses together, before only the fair parts are served
    std::size_t perPeer = 0;  // what one LAN address may hold and still be served
    std::size_t machine = 0;  // the machine's own answers, counted apart
};

class AnswerBudget {
public:
    explicit AnswerBudget(const AnswerBudgetShares& shares);

    // What one exchange's answer holds while it is sent; given back when the exchange ends.
    class Lease {
    public:
        enum class Turn { Serve, Refuse, Wait };

        Lease(AnswerBudget& b, std::string peer);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Asked before the handler runs. Serve charges the handler provisionally until hold().
        // Wait: `wake` is called (on any thread) when one of the address's running handlers
        // ends; ask again then.
        Turn take(std::function<void()> wake);
        // Counts the n bytes of the answer that will be sent, whatever the shares, in place of
        // the provisional charge of its handler.
        void hold(std::size_t n);

    private:
        AnswerBudget& budget_;
        std::string peer_;
        bool machine_;
        bool running_ = false;  // served and not yet counted
        std::size_t held_ = 0;
    };

private:
    using Waiters = std::vector<std::pair<const Lease*, std::function<void()>>>;
    struct Peer {
        std::size_t held = 0;
        std::size_t running = 0;  // handlers served whose answers are not counted yet
        Waiters waiting;
    };

    Lease::Turn take(const Lease& lease, const std::string& peer, bool machine, std::function<void()>& wake);
    // Counts n bytes; ends the provisional charge of a handler when `ended`.
    void add(const std::string& peer, bool machine, std::size_t n, bool ended);
    void give(const Lease& lease, const std::string& peer, bool machine, std::size_t n, bool ended);
    // Whether an address holding `mine` is served while the LAN holds `lan`.
    bool fits(std::size_t mine, std::size_t lan) const;
    // With mutex_ held: a handler of the address ended; hands its waiters out to be woken.
    Waiters handlerEnded(Peer& p);
    void forgetIfIdle(const std::string& peer);

    const AnswerBudgetShares shares_;
    const std::size_t provisional_;  // the charge of a running LAN handler
    std::mutex mutex_;
    std::size_t machineHeld_ = 0;
    std::size_t lanHeld_ = 0;
    std::size_t lanRunning_ = 0;
    std::unordered_map<std::string, Peer> perPeer_;  // LAN addresses holding bytes or running handlers
};

}  // namespace http
