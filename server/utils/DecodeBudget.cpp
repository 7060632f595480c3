/*
 * Shares a fixed number of bytes among concurrent decodes. A caller joins the line in take(),
 * sleeps until it is next and its bytes fit, and leaves with a Lease whose destructor returns
 * them. One mutex guards the line, the totals and the per-holder sums, and each change that may
 * let another waiter go on wakes them all, since only the one next in line can proceed.
 */
#include "utils/DecodeBudget.h"

#include <algorithm>
#include <utility>

namespace utils {

namespace {
// How often a waiter that may be abandoned looks whether it was.
constexpr auto kGoneCheck = std::chrono::milliseconds(200);
}  // namespace

// The emptied owner_ keeps the moved-from lease from giving the same bytes back a second time.
DecodeBudget::Lease::Lease(Lease&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)),
      bytes_(other.bytes_),
      holder_(std::move(other.holder_)),
      kept_(std::move(other.kept_)) {}

DecodeBudget::Lease::~Lease() {
    if (owner_) owner_->giveBack(bytes_, holder_);
}

DecodeBudget& DecodeBudget::shared() {
    static DecodeBudget budget(kSharedBytes);
    return budget;
}

std::list<DecodeBudget::Waiter>::const_iterator DecodeBudget::nextInLine() const {
    auto of = [](const std::unordered_map<std::string, std::uint64_t>& bytes, const std::string& holder) {
        auto it = bytes.find(holder);
        return it == bytes.end() ? std::uint64_t{0} : it->second;
    };
    // The claim includes the waiter's own request. A holder with 300 MiB in use asking for 100 has
    // 400, so it comes after one with nothing in use asking for 200. Requests of one holder tie
    // and go by ticket.
    auto claim = [&](const Waiter& w) { return of(held_, w.holder) + of(asking_, w.holder); };
    return std::min_element(line_.begin(), line_.end(), [&](const Waiter& a, const Waiter& b) {
        if (a.ahead != b.ahead) return a.ahead;
        const auto ca = claim(a), cb = claim(b);
        return ca != cb ? ca < cb : a.ticket < b.ticket;
    });
}

Result<DecodeBudget::Lease> DecodeBudget::take(std::uint64_t bytes, const Asker& asker) {
    std::unique_lock lock(mutex_);
    // Refused before it joins the line: it could never fit, and would block those behind it.
    if (bytes > limit_)
        return Error::plain("image: decoding would take " + std::to_string(bytes >> 20) + " MiB, more than the " +
                            std::to_string(limit_ >> 20) + " MiB that picture decodes may use");
    const std::uint64_t ticket = nextTicket_++;
    auto me = line_.insert(line_.end(), Waiter{asker.holder, bytes, ticket, asker.ahead || asker.holder.empty()});
    asking_[asker.holder] += bytes;
    // Needs mutex_ held. The list iterator stays valid while other waiters come and go.
    auto leaveLine = [&] {
        line_.erase(me);
        auto it = asking_.find(asker.holder);
        if ((it->second -= bytes) == 0) asking_.erase(it);
    };
    const bool patient = asker.patience.count() <= 0;
    const auto deadline = std::chrono::steady_clock::now() + asker.patience;
    std::shared_ptr<void> declared;
    for (;;) {
        // The one next in line waits until it fits; nobody passes it meanwhile, so a large
        // picture is not starved by small ones.
        if (nextInLine() == me && used_ + bytes <= limit_) break;
        const bool late = !patient && std::chrono::steady_clock::now() >= deadline;
        // The limit is tested again because setLimit() may have lowered it during the wait. gone()
        // runs with mutex_ held, so it must not call back into this budget.
        if (bytes > limit_ || late || (asker.gone && asker.gone())) {
            leaveLine();
            lock.unlock();
            changed_.notify_all();  // the next in line may be another now
            if (bytes > limit_) return Error::plain("image: the picture decode budget became smaller than the picture");
            return decodeBusy();
        }
        if (asker.declareWait && !declared) {
            // The callback runs unlocked so that others can take and give back meanwhile; the
            // state may have changed by then, so the loop starts over.
            lock.unlock();
            declared = asker.declareWait();
            lock.lock();
            continue;
        }
        auto wakeAt = patient ? std::chrono::steady_clock::time_point::max() : deadline;
        // Nothing signals changed_ when a client leaves, so the waiter has to wake up and ask.
        if (asker.gone) wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + kGoneCheck);
        if (wakeAt == std::chrono::steady_clock::time_point::max())
            changed_.wait(lock);
        else
            changed_.wait_until(lock, wakeAt);
    }
    // The bytes move from asking_ to held_ under one lock, so no other waiter sees the holder's
    // claim without them.
    leaveLine();
    used_ += bytes;
    held_[asker.holder] += bytes;
    lock.unlock();
    changed_.notify_all();  // the next in line may fit beside this one
    Lease lease(this, bytes, asker.holder);
    declared.reset();  // the wait is over
    // The lock must be released by now: on refusal the lease is destroyed here, and giveBack()
    // locks mutex_ itself.
    if (asker.onRoom && !(lease.kept_ = asker.onRoom())) return decodeBusy();  // the lease gives its bytes back
    return lease;
}

Result<DecodeBudget::Lease> DecodeBudget::take(std::uint64_t bytes) { return take(bytes, Asker{}); }

void DecodeBudget::setLimit(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        // Leases already out keep their bytes. used_ may then exceed the limit, and new decodes
        // wait until enough is returned.
        limit_ = bytes;
    }
    changed_.notify_all();
}

std::uint64_t DecodeBudget::inUse() {
    std::lock_guard lock(mutex_);
    return used_;
}

std::size_t DecodeBudget::waiting() {
    std::lock_guard lock(mutex_);
    return line_.size();
}

void DecodeBudget::giveBack(std::uint64_t bytes, const std::string& holder) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
        auto it = held_.find(holder);
        if (it != held_.end() && (it->second -= bytes) == 0) held_.erase(it);
    }
    changed_.notify_all();
}

const Error& decodeBusy() {
    static const Error busy = Error::plain("image: the picture was given up while it waited for memory to decode in");
    return busy;
}

}  // namespace utils
