#pragma once
// Internal to the HTTP layer: one budget for the answers held in memory until their readers have
// taken them. A client that asks and never reads leaves its answer waiting in the server; without
// a bound, a few addresses asking large pages that way exhaust the memory. One LAN address holds
// at most its share, all of them the total; an address at its share gets 503 with Retry-After
// for its next requests until its readers catch up or go. The machine itself has a budget of
// its own, which LAN addresses cannot touch.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace http {

struct AnswerBudgetShares {
    std::size_t total = 0;    // all LAN addresses together
    std::size_t perPeer = 0;  // most one LAN address holds at once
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
        // Whether the address may have a request served now: no answer of its (nor, for the
        // total, of any LAN address) has been refused since its held answers last went down.
        bool admits() const;
        // Takes n bytes for the answer; false (and nothing taken) when they do not fit.
        bool take(std::size_t n);

    private:
        AnswerBudget& budget_;
        std::string peer_;
        bool machine_;
        std::size_t held_ = 0;
    };

private:
    bool below(const std::string& peer, bool machine);
    bool take(const std::string& peer, bool machine, std::size_t n);
    void give(const std::string& peer, bool machine, std::size_t n);

    // What a budget or a share holds, and whether an answer found it full since it last went
    // down: then it takes no further requests, which would only make answers to throw away.
    struct Held {
        std::size_t bytes = 0;
        bool full = false;
    };

    // Whether n more bytes fit in `held` under `limit`.
    static bool fits(Held& held, std::size_t n, std::size_t limit);

    const AnswerBudgetShares shares_;
    std::mutex mutex_;
    Held machine_;
    Held lan_;
    std::unordered_map<std::string, Held> perPeer_;  // LAN addresses holding bytes or found full
};

}  // namespace http
