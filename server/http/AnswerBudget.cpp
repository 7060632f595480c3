/*
 * Admits or refuses requests by the bytes that answers occupy, with the counts kept under one
 * mutex. A Lease asks through take() before its handler runs, swaps the provisional charge for
 * real bytes in hold(), and gives back its bytes and any open charge in its destructor. Ending a
 * charge hands out the address's waiters, whose callbacks run after the mutex is released, so they
 * may call take() again.
 */
#include "http/AnswerBudget.h"

#include <algorithm>

#include "http/PeerLimiter.h"

namespace http {

AnswerBudget::AnswerBudget(const AnswerBudgetShares& shares)
    : shares_(shares), provisional_(std::max<std::size_t>(shares.perPeer / 8, 1)) {}

// With a total of 1000, a share of 500 and four entries in perPeer_, at lan 1500 an address
// holding 249 passes and one holding 250 does not. When mine is above zero the address must
// already have its entry, or the division could be by zero.
bool AnswerBudget::fits(std::size_t mine, std::size_t lan) const {
    const bool belowCeiling = lan / 2 < shares_.total;  // below twice the total, without overflow
    if (mine == 0) return belowCeiling;
    if (mine >= shares_.perPeer) return false;
    if (lan < shares_.total) return true;
    // The total is full: the addresses holding answers or running handlers share it.
    return belowCeiling && mine < shares_.total / perPeer_.size();
}

AnswerBudget::Lease::Turn AnswerBudget::take(const Lease& lease, const std::string& peer, bool machine,
                                             std::function<void()>& wake) {
    std::lock_guard lock(mutex_);
    if (machine) return machineHeld_ == 0 || machineHeld_ < shares_.machine ? Lease::Turn::Serve : Lease::Turn::Refuse;
    auto it = perPeer_.find(peer);
    if (it == perPeer_.end()) {
        if (!fits(0, lanHeld_)) return Lease::Turn::Refuse;
        it = perPeer_.emplace(peer, Peer{}).first;
    } else {
        Peer& p = it->second;
        std::erase_if(p.waiting, [&](const auto& w) { return w.first == &lease; });  // an earlier wait
        if (!fits(p.held, lanHeld_)) return Lease::Turn::Refuse;
        // Waiting needs a running handler, since the end of one is what wakes the waiter. With a
        // share of 800 the charge is 100: while the LAN is below its total, an address holding
        // nothing passes with 7 running (700) and waits with 8 (800).
        if (p.running > 0 && !fits(p.held + p.running * provisional_, lanHeld_ + lanRunning_ * provisional_)) {
            p.waiting.emplace_back(&lease, std::move(wake));
            return Lease::Turn::Wait;
        }
    }
    ++it->second.running;
    ++lanRunning_;
    return Lease::Turn::Serve;
}

AnswerBudget::Waiters AnswerBudget::handlerEnded(Peer& p) {
    --p.running;
    --lanRunning_;
    return std::exchange(p.waiting, {});
}

void AnswerBudget::forgetIfIdle(const std::string& peer) {
    auto it = perPeer_.find(peer);
    if (it != perPeer_.end() && it->second.held == 0 && it->second.running == 0 && it->second.waiting.empty())
        perPeer_.erase(it);
}

void AnswerBudget::add(const std::string& peer, bool machine, std::size_t n, bool ended) {
    Waiters woken;
    {
        std::lock_guard lock(mutex_);
        if (machine) {
            machineHeld_ += n;
            return;
        }
        Peer& p = perPeer_[peer];
        if (ended) woken = handlerEnded(p);
        p.held += n;
        lanHeld_ += n;
        forgetIfIdle(peer);
    }
    for (auto& w : woken) w.second();
}

void AnswerBudget::give(const Lease& lease, const std::string& peer, bool machine, std::size_t n, bool ended) {
    Waiters woken;
    {
        std::lock_guard lock(mutex_);
        if (machine) {
            machineHeld_ -= n;
            return;
        }
        auto it = perPeer_.find(peer);
        if (it == perPeer_.end()) return;
        Peer& p = it->second;
        // Dropped before the waiters are handed out, so a lease being destroyed is not woken and
        // its pointer does not stay behind.
        std::erase_if(p.waiting, [&](const auto& w) { return w.first == &lease; });
        if (ended) woken = handlerEnded(p);
        p.held -= n;
        lanHeld_ -= n;
        forgetIfIdle(peer);
    }
    for (auto& w : woken) w.second();
}

AnswerBudget::Lease::Lease(AnswerBudget& b, std::string peer)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)) {}

AnswerBudget::Lease::~Lease() { budget_.give(*this, peer_, machine_, held_, running_); }

AnswerBudget::Lease::Turn AnswerBudget::Lease::take(std::function<void()> wake) {
    const Turn turn = budget_.take(*this, peer_, machine_, wake);
    // Set only when take() raised the running counts, so that either hold() or the destructor
    // lowers them, once.
    running_ = turn == Turn::Serve && !machine_;
    return turn;
}

void AnswerBudget::Lease::hold(std::size_t n) {
    budget_.add(peer_, machine_, n, running_);
    running_ = false;
    held_ += n;
}

}  // namespace http
