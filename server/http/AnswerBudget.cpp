#include "http/AnswerBudget.h"

#include "http/PeerLimiter.h"

namespace http {

AnswerBudget::AnswerBudget(const AnswerBudgetShares& shares) : shares_(shares) {}

bool AnswerBudget::admits(const std::string& peer, bool machine) {
    std::lock_guard lock(mutex_);
    if (machine) return machineHeld_ == 0 || machineHeld_ < shares_.machine;
    auto it = perPeer_.find(peer);
    const std::size_t mine = it == perPeer_.end() ? 0 : it->second;
    const bool belowCeiling = lanHeld_ / 2 < shares_.total;  // below twice the total, without overflow
    if (mine == 0) return belowCeiling;
    if (mine >= shares_.perPeer) return false;
    if (lanHeld_ < shares_.total) return true;
    // The total is full: the addresses holding answers share it.
    return belowCeiling && mine < shares_.total / perPeer_.size();
}

void AnswerBudget::add(const std::string& peer, bool machine, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    if (machine) {
        machineHeld_ += n;
        return;
    }
    lanHeld_ += n;
    perPeer_[peer] += n;
}

void AnswerBudget::give(const std::string& peer, bool machine, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    if (machine) {
        machineHeld_ -= n;
        return;
    }
    lanHeld_ -= n;
    auto it = perPeer_.find(peer);
    if (it != perPeer_.end() && (it->second -= n) == 0) perPeer_.erase(it);
}

AnswerBudget::Lease::Lease(AnswerBudget& b, std::string peer)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)) {}

AnswerBudget::Lease::~Lease() { budget_.give(peer_, machine_, held_); }

bool AnswerBudget::Lease::admits() const { return budget_.admits(peer_, machine_); }

void AnswerBudget::Lease::hold(std::size_t n) {
    budget_.add(peer_, machine_, n);
    held_ += n;
}

}  // namespace http
