#include "http/BodyBudget.h"

#include <algorithm>

#include "http/PeerLimiter.h"

namespace http {
namespace {

// Whether `used` + n stays within `limit`, without overflow.
bool fits(std::size_t used, std::size_t n, std::size_t limit) { return used <= limit && n <= limit - used; }

}  // namespace

BodyBudget::BodyBudget(const BodyBudgetShares& shares) : shares_(shares) {}

bool BodyBudget::take(const std::string& peer, bool machine, std::size_t held, bool wasLarge, bool large,
                      std::size_t n) {
    std::lock_guard lock(mutex_);
    if (machine) {
        if (!fits(machineUsed_, n, shares_.machine)) return false;
        machineUsed_ += n;
        return true;
    }
    auto it = perPeer_.find(peer);
    const std::size_t mine = it == perPeer_.end() ? 0 : it->second;
    // A body that has just become large brings what it already holds into the large part.
    const std::size_t intoLarge = large ? (wasLarge ? n : held + n) : 0;
    const std::size_t largeLimit = shares_.total - std::min(shares_.smallReserve, shares_.total);
    if (!fits(lanUsed_, n, shares_.total) || !fits(mine, n, shares_.perPeer) || !fits(largeUsed_, intoLarge, largeLimit))
        return false;
    lanUsed_ += n;
    largeUsed_ += intoLarge;
    if (n > 0) perPeer_[peer] = mine + n;
    return true;
}

void BodyBudget::give(const std::string& peer, bool machine, bool large, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    if (machine) {
        machineUsed_ -= n;
        return;
    }
    lanUsed_ -= n;
    if (large) largeUsed_ -= n;
    auto it = perPeer_.find(peer);
    if (it != perPeer_.end() && (it->second -= n) == 0) perPeer_.erase(it);
}

BodyBudget::Lease::Lease(BodyBudget& b, std::string peer, std::optional<std::uint64_t> announced)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)), announced_(announced) {}

bool BodyBudget::Lease::growTo(std::size_t n) {
    if (n <= held_) return true;
    const bool large = announced_ ? *announced_ > kSmallBody : n > kSmallBody;
    if (!budget_.take(peer_, machine_, held_, large_, large, n - held_)) return false;
    held_ = n;
    large_ = large;
    return true;
}

}  // namespace http
