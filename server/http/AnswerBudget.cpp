#include "http/AnswerBudget.h"

#include "http/PeerLimiter.h"

namespace http {

AnswerBudget::AnswerBudget(const AnswerBudgetShares& shares) : shares_(shares) {}

// One answer larger than the limit fits when nothing is held. A refusal marks `held` full.
bool AnswerBudget::fits(Held& held, std::size_t n, std::size_t limit) {
    if (held.bytes == 0 || (held.bytes <= limit && n <= limit - held.bytes)) return true;
    held.full = true;
    return false;
}

bool AnswerBudget::below(const std::string& peer, bool machine) {
    std::lock_guard lock(mutex_);
    if (machine) return !machine_.full;
    auto it = perPeer_.find(peer);
    return !lan_.full && (it == perPeer_.end() || !it->second.full);
}

bool AnswerBudget::take(const std::string& peer, bool machine, std::size_t n) {
    std::lock_guard lock(mutex_);
    if (machine) {
        if (!fits(machine_, n, shares_.machine)) return false;
        machine_.bytes += n;
        return true;
    }
    Held& mine = perPeer_[peer];
    const bool ok = fits(mine, n, shares_.perPeer) && fits(lan_, n, shares_.total);
    if (ok) {
        mine.bytes += n;
        lan_.bytes += n;
    }
    if (mine.bytes == 0 && !mine.full) perPeer_.erase(peer);
    return ok;
}

void AnswerBudget::give(const std::string& peer, bool machine, std::size_t n) {
    if (n == 0) return;
    std::lock_guard lock(mutex_);
    if (machine) {
        machine_ = {machine_.bytes - n, false};
        return;
    }
    lan_ = {lan_.bytes - n, false};
    auto it = perPeer_.find(peer);
    if (it == perPeer_.end()) return;
    it->second = {it->second.bytes - n, false};
    if (it->second.bytes == 0) perPeer_.erase(it);
}

AnswerBudget::Lease::Lease(AnswerBudget& b, std::string peer)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)) {}

AnswerBudget::Lease::~Lease() { budget_.give(peer_, machine_, held_); }

bool AnswerBudget::Lease::admits() const { return budget_.below(peer_, machine_); }

bool AnswerBudget::Lease::take(std::size_t n) {
    if (!budget_.take(peer_, machine_, n)) return false;
    held_ += n;
    return true;
}

}  // namespace http
