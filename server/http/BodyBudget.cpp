#include "http/BodyBudget.h"

#include "http/PeerLimiter.h"

namespace http {

BodyBudget::BodyBudget(const BodyBudgetShares& shares) : shares_(shares) {}

bool BodyBudget::take(const std::string& peer, bool machine, std::size_t n) {
    std::lock_guard lock(mutex_);
    if (n > shares_.total - used_) return false;
    if (!machine) {
        const std::size_t lanTotal = shares_.total - shares_.machineReserve;
        auto it = perPeer_.find(peer);
        const std::size_t mine = it == perPeer_.end() ? 0 : it->second;
        if (lanUsed_ > lanTotal || n > lanTotal - lanUsed_ || n > shares_.perPeer - mine) return false;
        lanUsed_ += n;
        if (n > 0) perPeer_[peer] = mine + n;
    }
    used_ += n;
    return true;
}

void BodyBudget::give(const std::string& peer, bool machine, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    used_ -= n;
    if (machine) return;
    lanUsed_ -= n;
    auto it = perPeer_.find(peer);
    if (it != perPeer_.end() && (it->second -= n) == 0) perPeer_.erase(it);
}

BodyBudget::Lease::Lease(BodyBudget& b, std::string peer)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)) {}

bool BodyBudget::Lease::growTo(std::size_t n) {
    if (n <= held_) return true;
    if (!budget_.take(peer_, machine_, n - held_)) return false;
    held_ = n;
    return true;
}

}  // namespace http
