#pragma once
// The Redis cache back end. Keys live under the prefix "trovix:" so that Clear removes this
// server's entries only, never other data in the same database; locks are "trovix:lock:<key>"
// holding a random token, released only by their holder.
#include <map>
#include <mutex>
#include <string>

#include "cache/Cache.h"
#include "cache/RedisConnectionPool.h"

namespace cache {

class RedisCache : public Cache {
public:
    // No connection is made here; the first command dials.
    explicit RedisCache(const config::RedisCache& settings);

    utils::Error Clear() override;
    utils::Error Delete(const std::string& key) override;
    utils::Result<bool> Exists(const std::string& key) override;
    utils::Error Get(const std::string& key, std::string& dest) override;
    utils::Result<bool> Lock(const std::string& key, Ttl ttl) override;
    utils::Error Ping() override;
    utils::Error Set(const std::string& key, std::string_view value, Ttl ttl) override;
    utils::Error Unlock(const std::string& key) override;

private:
    // Appends "PX <ms>" for the effective time to live, nothing when entries do not expire.
    void addExpiry(std::vector<std::string>& args, Ttl ttl) const;

    RedisConnectionPool client_;
    std::mutex mu_;
    std::map<std::string, std::string> activeLocks_;  // key -> token of the lock we hold
};

}  // namespace cache
