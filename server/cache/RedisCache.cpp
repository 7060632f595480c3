/*
 * Carries out each cache operation as a Redis command through the connection pool and turns the
 * reply type into a result. A lock is a key holding a random token; Lock remembers the token in
 * activeLocks_, and Unlock takes it out and lets the server compare it before deleting. The mutex
 * guards that map alone and is not held while a command runs.
 */
#include "cache/RedisCache.h"

#include <openssl/rand.h>

#include <hiredis/hiredis.h>

#include "utils/Base64.h"

namespace cache {

namespace {

constexpr std::string_view kPrefix = "trovix:";

std::string entryKey(const std::string& key) { return std::string(kPrefix) + key; }
std::string lockKey(const std::string& key) { return std::string(kPrefix) + "lock:" + key; }

// Deletes the lock only while it still holds our token.
constexpr const char* kUnlockScript =
    "if redis.call('get', KEYS[1]) == ARGV[1] then return redis.call('del', KEYS[1]) "
    "else return 0 end";

// Makes 16 random bytes and encodes them as text. Without randomness the lock fails, since a
// repeated token could let one holder release another's lock.
utils::Result<std::string> newToken() {
    std::string raw(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())) != 1)
        return utils::Error::plain("cache: no random lock token available");
    return utils::Base64UrlEncode(raw);
}

}  // namespace

RedisCache::RedisCache(const config::RedisCache& settings)
    : Cache(std::chrono::seconds(settings.defaultExpireSec)), client_(settings) {}

// Goes after the value in a SET. A ttl of 0 with a default of 30 s appends PX 30000.
void RedisCache::addExpiry(std::vector<std::string>& args, Ttl ttl) const {
    ttl = effectiveTtl(ttl);
    if (ttl <= Ttl::zero()) return;
    args.push_back("PX");
    args.push_back(std::to_string(ttl.count()));
}

// Walks the keys page by page: SCAN returns the cursor for the next call, and "0" both starts and
// ends the walk. Lock keys match the pattern as well, so locks go too, and a later Unlock of one
// reports ErrLockNotHeld.
utils::Error RedisCache::Clear() {
    std::string cursor = "0";
    do {
        auto page = client_.command({"SCAN", cursor, "MATCH", std::string(kPrefix) + "*",
                                     "COUNT", "500"});
        if (!page) return page.error();
        redisReply* r = page->get();
        // A valid reply has two elements, the next cursor and the array of keys; the indexing
        // below relies on this.
        if (r->type != REDIS_REPLY_ARRAY || r->elements != 2)
            return utils::Error::plain("cache: unexpected SCAN reply");
        cursor.assign(r->element[0]->str, r->element[0]->len);
        redisReply* keys = r->element[1];
        // A page may be empty before the scan is over, and UNLINK needs at least one key. The
        // continue still tests the cursor, so the loop ends properly on an empty last page.
        if (keys->elements == 0) continue;
        std::vector<std::string> del{"UNLINK"};
        for (std::size_t i = 0; i < keys->elements; ++i)
            del.emplace_back(keys->element[i]->str, keys->element[i]->len);
        if (auto done = client_.command(del); !done) return done.error();
    } while (cursor != "0");
    return {};
}

// The number of deleted keys is ignored, so deleting an absent key succeeds.
utils::Error RedisCache::Delete(const std::string& key) {
    auto r = client_.command({"DEL", entryKey(key)});
    return r ? utils::Error() : r.error();
}

utils::Result<bool> RedisCache::Exists(const std::string& key) {
    auto r = client_.command({"EXISTS", entryKey(key)});
    if (!r) return r.error();
    return (*r)->type == REDIS_REPLY_INTEGER && (*r)->integer > 0;
}

utils::Error RedisCache::Get(const std::string& key, std::string& dest) {
    auto r = client_.command({"GET", entryKey(key)});
    if (!r) return r.error();
    if ((*r)->type == REDIS_REPLY_NIL) return ErrCacheMiss;
    if ((*r)->type != REDIS_REPLY_STRING) return ErrInvalidType;
    // Copies by length, so values containing NUL bytes come back whole.
    dest.assign((*r)->str, (*r)->len);
    return {};
}

utils::Result<bool> RedisCache::Lock(const std::string& key, Ttl ttl) {
    auto token = newToken();
    if (!token) return token.error();
    std::vector<std::string> args{"SET", lockKey(key), *token, "NX"};
    // The expiry travels in the same SET as NX, so the lock never exists on the server without its
    // time limit.
    addExpiry(args, ttl);
    auto r = client_.command(args);
    if (!r) return r.error();
    // Nil means NX refused the write because the key exists: the lock is held.
    if ((*r)->type == REDIS_REPLY_NIL) return false;
    std::lock_guard lock(mu_);
    // Recorded only once the server has granted the lock. It replaces a stale token left from an
    // earlier lock on this key that ran out.
    activeLocks_[key] = *token;
    return true;
}

utils::Error RedisCache::Ping() {
    auto r = client_.command({"PING"});
    return r ? utils::Error() : r.error();
}

utils::Error RedisCache::Set(const std::string& key, std::string_view value, Ttl ttl) {
    std::vector<std::string> args{"SET", entryKey(key), std::string(value)};
    addExpiry(args, ttl);
    auto r = client_.command(args);
    return r ? utils::Error() : r.error();
}

utils::Error RedisCache::Unlock(const std::string& key) {
    std::string token;
    {
        std::lock_guard lock(mu_);
        auto it = activeLocks_.find(key);
        if (it == activeLocks_.end()) return ErrLockNotHeld;
        // The token leaves the map before the command is sent, so of two concurrent Unlock calls
        // only one reaches the server. If the command fails, the token is not put back.
        token = std::move(it->second);
        activeLocks_.erase(it);
    }
    auto r = client_.command({"EVAL", kUnlockScript, "1", lockKey(key), token});
    if (!r) return r.error();
    // The script returns 1 when it deleted the lock, and 0 when the key had expired or holds
    // another token.
    return (*r)->type == REDIS_REPLY_INTEGER && (*r)->integer == 1 ? utils::Error() : ErrLockNotHeld;
}

}  // namespace cache
