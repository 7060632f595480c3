#pragma once
// One budget for the request bodies that all connections together hold in memory, so that many
// slow or unfinished bodies cannot exhaust it even when each stays below its route's limit.
#include <atomic>
#include <cstddef>

namespace http {

class BodyBudget {
public:
    explicit BodyBudget(std::size_t total) : left_(total) {}

    // Takes n bytes of the budget; false (and nothing taken) when not that much is left.
    bool take(std::size_t n) {
        std::size_t left = left_.load(std::memory_order_relaxed);
        do {
            if (left < n) return false;
        } while (!left_.compare_exchange_weak(left, left - n, std::memory_order_relaxed));
        return true;
    }
    void give(std::size_t n) { left_.fetch_add(n, std::memory_order_relaxed); }

    // What one request holds; given back when the request ends.
    class Lease {
    public:
        explicit Lease(BodyBudget& b) : budget_(b) {}
        ~Lease() { budget_.give(held_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        // Grows the lease to at least n bytes; false when the budget cannot cover it.
        bool growTo(std::size_t n) {
            if (n <= held_) return true;
            if (!budget_.take(n - held_)) return false;
            held_ = n;
            return true;
        }

    private:
        BodyBudget& budget_;
        std::size_t held_ = 0;
    };

private:
    std::atomic<std::size_t> left_;
};

}  // namespace http
