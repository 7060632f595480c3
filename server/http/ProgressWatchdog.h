#pragma once
// Internal to the HTTP layer: the one timer of a connection. Each step that waits on the peer
// (a request head, a piece of body, a write) arms it for that step's limit; progress re-arms it,
// and waiting on our own side (a handler, a stream source) disarms it. When an armed limit
// passes, the connection is closed, which ends whatever operation was waiting. Single-threaded:
// every call runs on the connection's own I/O thread.
#include <chrono>
#include <functional>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace http {

class ProgressWatchdog {
public:
    using clock = std::chrono::steady_clock;

    explicit ProgressWatchdog(const boost::asio::any_io_executor& executor) : timer_(executor, clock::time_point::max()) {}

    void arm(clock::duration limit) { armAt(clock::now() + limit); }
    void armAt(clock::time_point deadline) {
        deadline_ = deadline;
        // Only an earlier deadline needs the sleeping watcher woken; a later one is found when
        // it wakes at the old time.
        if (deadline_ < timer_.expiry()) timer_.expires_at(deadline_);
    }
    void disarm() { deadline_ = clock::time_point::max(); }
    // Ends watch() without calling its expiry action.
    void stop() {
        stopped_ = true;
        timer_.cancel();
    }

    // Runs until stop(), or until an armed limit passes (then calls onExpiry once).
    boost::asio::awaitable<void> watch(std::function<void()> onExpiry) {
        while (!stopped_) {
            if (clock::now() >= deadline_) {
                onExpiry();
                co_return;
            }
            timer_.expires_at(deadline_);
            co_await timer_.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        }
    }

private:
    boost::asio::steady_timer timer_;
    clock::time_point deadline_ = clock::time_point::max();
    bool stopped_ = false;
};

}  // namespace http
