#pragma once
// Back-off of the administrator login per client address: after a few wrong passwords an address
// waits before its next attempt is even checked, twice as long after each further failure. The
// failure log is rate-limited per address too, so that a guessing flood cannot fill it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace processors {

class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kFreeFailures = 3;                      // before the first wait
    static constexpr std::chrono::seconds kFirstWait{1};
    static constexpr std::chrono::seconds kLongestWait{300};
    static constexpr std::chrono::seconds kLogInterval{60};      // one failure line per address
    static constexpr std::chrono::minutes kForgetAfter{30};      // a quiet address starts afresh
    static constexpr std::size_t kMaxAddresses = 10000;

    explicit LoginThrottle(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

    // The one throttle of the server's login route.
    static LoginThrottle& shared();

    // How long `address` must still wait before its next attempt is checked; nothing when it
    // may try now.
    std::optional<std::chrono::seconds> waitFor(const std::string& address);
    // Counts a wrong password. Returns the log line to write, or nothing while this address's
    // failures are being summed up for a later line.
    std::optional<std::string> failed(const std::string& address);
    void succeeded(const std::string& address);

private:
    struct Record {
        int failures = 0;
        Clock::time_point blockedUntil{};
        Clock::time_point lastFailure{};
        Clock::time_point lastLogged{};
        int unlogged = 0;  // failures since the last log line
        bool everLogged = false;
    };
    void forgetQuietAddresses(Clock::time_point now);

    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
};

}  // namespace processors
