/*
 * Keeps one record per client address under a single mutex and derives from it both the wait
 * before the next password check and the failure lines to log. waitFor changes nothing; only
 * failed lengthens the wait, and succeeded drops the whole record, so the free failures start
 * again.
 */
#include "processors/LoginThrottle.h"

#include <algorithm>

namespace processors {

LoginThrottle& LoginThrottle::shared() {
    static LoginThrottle throttle;
    return throttle;
}

std::optional<std::chrono::seconds> LoginThrottle::waitFor(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = records_.find(address);
    if (it == records_.end()) return std::nullopt;
    const auto now = now_();
    if (now >= it->second.blockedUntil) return std::nullopt;
    // Rounded up so that a client waiting the given time does not come back early: 1.2 s left
    // gives 2 s.
    auto left = std::chrono::ceil<std::chrono::seconds>(it->second.blockedUntil - now);
    return std::max(left, std::chrono::seconds(1));
}

std::optional<std::string> LoginThrottle::failed(const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // Pruning comes before the lookup below, because erasing afterwards could remove the very
    // record that `r` refers to.
    if (records_.size() >= kMaxAddresses) forgetQuietAddresses(now);
    Record& r = records_[address];
    if (r.failures > 0 && now - r.lastFailure > kForgetAfter) r = Record{};
    ++r.failures;
    r.lastFailure = now;
    if (r.failures >= kFreeFailures) {
        const int doublings = std::min(r.failures - kFreeFailures, 16);
        // The third failure waits 1 s, the fourth 2 s, the eleventh 256 s, and the twelfth
        // min(512, 300) = 300 s. Capping the doublings at 16 keeps the shift within int.
        r.blockedUntil = now + std::min<Clock::duration>(kFirstWait * (1 << doublings), kLongestWait);
    }
    ++r.unlogged;
    if (r.everLogged && now - r.lastLogged < kLogInterval) return std::nullopt;
    std::string line = "管理员密码错误, address " + address;
    if (r.unlogged > 1) line += ", " + std::to_string(r.unlogged) + " failures since the last line";
    if (r.failures >= kFreeFailures) line += ", next attempt checked after a wait";
    r.everLogged = true;
    r.lastLogged = now;
    r.unlogged = 0;
    return line;
}

void LoginThrottle::succeeded(const std::string& address) {
    std::lock_guard lock(mutex_);
    records_.erase(address);
}

void LoginThrottle::forgetQuietAddresses(Clock::time_point now) {
    std::erase_if(records_, [&](const auto& entry) {
        return now - entry.second.lastFailure > kForgetAfter && now >= entry.second.blockedUntil;
    });
    // Still full (a flood from many addresses): keep only the addresses that are being held back.
    if (records_.size() >= kMaxAddresses)
        std::erase_if(records_, [&](const auto& entry) { return now >= entry.second.blockedUntil; });
}

}  // namespace processors
