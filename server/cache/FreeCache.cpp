/*
 * Serves the cache from process memory: entries go to a ring store, named locks to a separate map
 * guarded by a mutex. Both take their deadlines from expiryFor and use the same clock. Clear and
 * Delete touch entries only, so held locks survive them. No timer removes an expired lock; the
 * next Lock or Unlock on its key deals with it.
 */
#include "cache/FreeCache.h"

#include <new>

namespace cache {

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kDefaultBudget = 100 * kMiB;

std::size_t budgetOf(const config::FreeCache& s) {
    if (s.maxMemoryMB <= 0) return kDefaultBudget;
    std::size_t bytes = 0;
    // A product that does not fit std::size_t is reported like a failed allocation instead of
    // wrapping round to a small budget. A setting of 64 gives 67,108,864 bytes.
    if (__builtin_mul_overflow(static_cast<std::size_t>(s.maxMemoryMB), kMiB, &bytes))
        throw std::bad_alloc();
    return bytes;
}

}  // namespace

FreeCache::FreeCache(const config::FreeCache& settings)
    : Cache(std::chrono::seconds(settings.defaultExpireSec)), cache_(budgetOf(settings)) {}

// Turns a duration into a deadline. With a default of 60 s, a ttl of 0 expires 60 s from now; with
// a default of 0 it yields kNever.
RingStore::Clock::time_point FreeCache::expiryFor(Ttl ttl) const {
    ttl = effectiveTtl(ttl);
    if (ttl <= Ttl::zero()) return RingStore::kNever;
    return RingStore::Clock::now() + ttl;
}

utils::Error FreeCache::Clear() {
    cache_.clear();
    return {};
}

utils::Error FreeCache::Delete(const std::string& key) {
    cache_.erase(key);
    return {};
}

utils::Result<bool> FreeCache::Exists(const std::string& key) { return cache_.contains(key); }

utils::Error FreeCache::Get(const std::string& key, std::string& dest) {
    auto value = cache_.get(key);
    if (!value) return ErrCacheMiss;
    dest = std::move(*value);
    return {};
}

utils::Result<bool> FreeCache::Lock(const std::string& key, Ttl ttl) {
    auto until = expiryFor(ttl);
    std::lock_guard lock(locksMu_);
    // Inserts only if the key is absent, so an existing holder's deadline is left untouched until
    // it is examined below.
    auto [it, inserted] = locks_.try_emplace(key, until);
    if (!inserted) {
        if (it->second > RingStore::Clock::now()) return false;
        it->second = until;  // the previous holder's time ran out
    }
    return true;
}

utils::Error FreeCache::Ping() { return {}; }

utils::Error FreeCache::Set(const std::string& key, std::string_view value, Ttl ttl) {
    if (key.empty()) return utils::Error::plain("cache: empty key");
    if (!cache_.set(key, value, expiryFor(ttl)))
        return utils::Error::plain("cache: entry larger than " +
                                   std::to_string(cache_.maxEntryBytes()) + " bytes");
    return {};
}

utils::Error FreeCache::Unlock(const std::string& key) {
    std::lock_guard lock(locksMu_);
    auto it = locks_.find(key);
    if (it == locks_.end()) return ErrLockNotHeld;
    // Must be read before the erase, which invalidates the iterator. An expired lock is erased
    // too, but the caller learns that it no longer held it.
    bool live = it->second > RingStore::Clock::now();
    locks_.erase(it);
    return live ? utils::Error() : ErrLockNotHeld;
}

}  // namespace cache
