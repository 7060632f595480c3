/*
 * Stores entries back to back in one arena and finds them through two maps: one by key, one by
 * start offset. set() drops what the new bytes will cover, then writes at head_ and moves it on;
 * lookups drop an expired entry when they meet it. Both maps must change together under the mutex,
 * since their keys and values refer to the same arena bytes.
 */
#include "cache/RingStore.h"

#include <cstring>

namespace cache {

RingStore::RingStore(std::size_t capacityBytes)
    : capacity_(capacityBytes), arena_(std::make_unique_for_overwrite<char[]>(capacityBytes)) {}

RingStore::Index::iterator RingStore::findLive(std::string_view key) {
    auto it = index_.find(key);
    if (it != index_.end() && it->second.expiresAt <= Clock::now()) {
        dropSlot(it);
        return index_.end();
    }
    return it;
}

void RingStore::dropSlot(Index::iterator it) {
    byOffset_.erase(it->second.offset);
    index_.erase(it);
}

bool RingStore::set(std::string_view key, std::string_view value, Clock::time_point expiresAt) {
    const std::size_t size = key.size() + value.size();
    // An empty entry would not advance head_, so the next one would start at the same offset.
    if (size > maxEntryBytes() || size == 0) return false;
    std::lock_guard lock(mu_);
    if (auto old = index_.find(key); old != index_.end()) dropSlot(old);
    // With capacity 800, head_ 750 and size 60, the entry starts at 0 and the last 50 bytes are
    // not written this round.
    if (head_ + size > capacity_) head_ = 0;  // entries never wrap around the end
    // Entries of the previous round that start inside the region are overwritten. No entry
    // starts before head_ and reaches into it: those were dropped when their start was covered.
    for (auto it = byOffset_.lower_bound(head_); it != byOffset_.end() && it->first < head_ + size;) {
        // Hashing this key reads the arena, so it must happen before memcpy replaces those bytes.
        index_.erase(it->second);
        it = byOffset_.erase(it);
    }
    char* at = arena_.get() + head_;
    std::memcpy(at, key.data(), key.size());
    std::memcpy(at + key.size(), value.data(), value.size());
    std::string_view storedKey(at, key.size());
    index_.emplace(storedKey, Slot{head_, key.size(), value.size(), expiresAt});
    byOffset_.emplace(head_, storedKey);
    head_ += size;
    return true;
}

std::optional<std::string> RingStore::get(std::string_view key) {
    std::lock_guard lock(mu_);
    auto it = findLive(key);
    if (it == index_.end()) return std::nullopt;
    const Slot& s = it->second;
    // Copied under the lock, because a later set() may overwrite the arena bytes.
    return std::string(arena_.get() + s.offset + s.keySize, s.valueSize);
}

bool RingStore::contains(std::string_view key) {
    std::lock_guard lock(mu_);
    return findLive(key) != index_.end();
}

bool RingStore::erase(std::string_view key) {
    std::lock_guard lock(mu_);
    auto it = findLive(key);
    if (it == index_.end()) return false;
    dropSlot(it);
    return true;
}

void RingStore::clear() {
    std::lock_guard lock(mu_);
    index_.clear();
    byOffset_.clear();
    head_ = 0;
}

}  // namespace cache
