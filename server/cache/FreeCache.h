#pragma once
// The in-process cache back end: a RingStore whose whole budget is reserved when it is built,
// and a map of named locks.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "cache/Cache.h"
#include "cache/RingStore.h"

namespace cache {

class FreeCache : public Cache {
public:
    // Budget maxMemoryMB MiB (100 MiB when that is 0); throws std::bad_alloc when it cannot be
    // reserved.
    explicit FreeCache(const config::FreeCache& settings);

    std::size_t capacityBytes() const { return cache_.capacity(); }

    utils::Error Clear() override;
    utils::Error Delete(const std::string& key) override;
    utils::Result<bool> Exists(const std::string& key) override;
    utils::Error Get(const std::string& key, std::string& dest) override;
    utils::Result<bool> Lock(const std::string& key, Ttl ttl) override;
    utils::Error Ping() override;
    utils::Error Set(const std::string& key, std::string_view value, Ttl ttl) override;
    utils::Error Unlock(const std::string& key) override;

private:
    RingStore::Clock::time_point expiryFor(Ttl ttl) const;

    RingStore cache_;
    std::mutex locksMu_;
    std::unordered_map<std::string, RingStore::Clock::time_point> locks_;  // key -> held until
};

}  // namespace cache
