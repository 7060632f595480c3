#pragma once
// An in-memory key-value store within a fixed byte budget that is reserved up front. Keys and
// values are written one after another into one arena used as a ring: when the write position
// comes round, the oldest entries are overwritten (and dropped), so the data never takes more
// than the budget. Entries carry an expiry. Safe for concurrent use.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace cache {

class RingStore {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kNever = Clock::time_point::max();

    explicit RingStore(std::size_t capacityBytes);

    std::size_t capacity() const { return capacity_; }
    // Largest key plus value accepted, so one entry never flushes most of the store.
    std::size_t maxEntryBytes() const { return capacity_ / 8; }

    // False when the entry is larger than maxEntryBytes().
    bool set(std::string_view key, std::string_view value, Clock::time_point expiresAt);
    std::optional<std::string> get(std::string_view key);
    bool contains(std::string_view key);
    bool erase(std::string_view key);
    void clear();

private:
    struct Slot {
        std::size_t offset;
        std::size_t keySize;
        std::size_t valueSize;
        Clock::time_point expiresAt;
    };
    using Index = std::unordered_map<std::string_view, Slot>;

    // The live, unexpired slot of `key`; an expired one is dropped on the way.
    Index::iterator findLive(std::string_view key);
    void dropSlot(Index::iterator it);

    std::size_t capacity_;
    std::unique_ptr<char[]> arena_;
    std::size_t head_ = 0;  // next write position
    Index index_;           // keys are views into the arena
    std::map<std::size_t, std::string_view> byOffset_;  // entry start -> key, for overwriting
    std::mutex mu_;
};

}  // namespace cache
