#pragma once
// The key-value cache service and its two back ends: "freeCache" (in-process, a fixed memory
// budget) and "redis". Values travel as bytes; GetValue/SetValue (cache/CacheValue.h) carry any
// JSON-convertible value (including described records) through them.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "config/Config.h"
#include "utils/Error.h"

namespace cache {

inline const utils::Error ErrCacheMiss = utils::Error::plain("cache: key not found");
inline const utils::Error ErrInvalidType = utils::Error::plain("cache: invalid value type");
inline const utils::Error ErrLockNotHeld = utils::Error::plain("cache: lock not held");

// A time to live of zero (or less) means the back end's default expiry; a default of zero
// means the entry does not expire.
using Ttl = std::chrono::milliseconds;

class Cache {
public:
    virtual ~Cache() = default;

    Ttl defaultExpire() const { return defaultExpire_; }

    virtual utils::Error Clear() = 0;
    virtual utils::Error Delete(const std::string& key) = 0;
    virtual utils::Result<bool> Exists(const std::string& key) = 0;
    // ErrCacheMiss when the key is not stored (or has expired).
    virtual utils::Error Get(const std::string& key, std::string& dest) = 0;
    // Takes the named lock for `ttl` without waiting; false when someone else holds it.
    virtual utils::Result<bool> Lock(const std::string& key, Ttl ttl) = 0;
    virtual utils::Error Ping() = 0;
    virtual utils::Error Set(const std::string& key, std::string_view value, Ttl ttl) = 0;
    // ErrLockNotHeld when this service does not hold the lock (any more).
    virtual utils::Error Unlock(const std::string& key) = 0;

protected:
    explicit Cache(Ttl defaultExpire) : defaultExpire_(defaultExpire) {}

    // The time to live an entry or lock set with `ttl` gets; zero (or less): it never expires.
    Ttl effectiveTtl(Ttl ttl) const { return ttl > Ttl::zero() ? ttl : defaultExpire_; }

private:
    Ttl defaultExpire_;
};

// Chooses the back end by `mode` ("redis" or "freeCache", exactly); a Redis back end must answer
// one PING. Any other mode fails with "unsupported cache type".
utils::Result<std::shared_ptr<Cache>> NewCache(const config::Cache& section);

}  // namespace cache
