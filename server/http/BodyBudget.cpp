/*
 * Accounts for request body bytes, split into an open part and a reserve, with a separate count
 * for the machine itself. A Lease asks take() for just the bytes it lacks, and its destructor
 * hands its whole record to give(). For LAN bodies the global counters, the address's entry and
 * the lease's record change together under the mutex, so give() can subtract exactly what was
 * taken.
 */
#include "http/BodyBudget.h"

#include <algorithm>

#include "http/PeerLimiter.h"

namespace http {
namespace {

// Whether `used` + n stays within `limit`, without overflow.
bool fits(std::size_t used, std::size_t n, std::size_t limit) { return used <= limit && n <= limit - used; }

// What is left of `limit` after `used`.
std::size_t roomIn(std::size_t used, std::size_t limit) { return limit - std::min(used, limit); }

}  // namespace

BodyBudget::BodyBudget(const BodyBudgetShares& shares) : shares_(shares) {}

bool BodyBudget::take(const std::string& peer, bool machine, Held& held, bool large, std::size_t n) {
    std::lock_guard lock(mutex_);
    if (machine) {
        if (!fits(machineUsed_, n, shares_.machine)) return false;
        machineUsed_ += n;
        held.bytes += n;
        return true;
    }
    auto it = perPeer_.find(peer);
    // A copy, so that a refusal leaves no empty entry behind in the map.
    const Held mine = it == perPeer_.end() ? Held{} : it->second;
    if (!fits(mine.bytes, n, shares_.perPeer)) return false;
    const std::size_t reserve = std::min(shares_.smallReserve, shares_.total);
    const std::size_t open = shares_.total - reserve;
    // A small body takes the address's part of the reserve first, then the open part. A large
    // body holds nothing in the reserve: one that has just become large brings its bytes out.
    const std::size_t intoReserve =
        large ? 0 : std::min({n, roomIn(reserveUsed_, reserve), roomIn(mine.reserve, shares_.smallPerPeer)});
    const std::size_t outOfReserve = large ? held.reserve : 0;
    // A small body asking for 50 with room for 10 in the reserve puts 10 there and 40 in the open
    // part. A body turned large with 10 in the reserve and asking for 5 needs 15 in the open part.
    const std::size_t intoOpen = n - intoReserve + outOfReserve;
    if (!fits(openUsed_, intoOpen, open)) return false;
    openUsed_ += intoOpen;
    reserveUsed_ = reserveUsed_ + intoReserve - outOfReserve;
    Held& entry = perPeer_[peer];
    entry = {mine.bytes + n, mine.reserve + intoReserve - outOfReserve};
    held = {held.bytes + n, held.reserve + intoReserve - outOfReserve};
    return true;
}

void BodyBudget::give(const std::string& peer, bool machine, const Held& held) {
    if (held.bytes == 0) return;
    std::lock_guard lock(mutex_);
    if (machine) {
        machineUsed_ -= held.bytes;
        return;
    }
    openUsed_ -= held.bytes - held.reserve;
    reserveUsed_ -= held.reserve;
    auto it = perPeer_.find(peer);
    if (it == perPeer_.end()) return;
    it->second = {it->second.bytes - held.bytes, it->second.reserve - held.reserve};
    if (it->second.bytes == 0) perPeer_.erase(it);
}

BodyBudget::Lease::Lease(BodyBudget& b, std::string peer, std::optional<std::uint64_t> announced)
    : budget_(b), peer_(std::move(peer)), machine_(PeerLimiter::isMachineItself(peer_)), announced_(announced) {}

bool BodyBudget::Lease::growTo(std::size_t n) {
    if (n <= held_.bytes) return true;
    // Without an announced length a body can turn large as it grows: going from 60 KiB to 70 KiB
    // crosses the limit, and take() then moves its reserve bytes out.
    const bool large = announced_ ? *announced_ > kSmallBody : n > kSmallBody;
    return budget_.take(peer_, machine_, held_, large, n - held_.bytes);
}

}  // namespace http
