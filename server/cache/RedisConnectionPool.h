#pragma once
// A bounded pool of hiredis connections to one Redis server. Each command leases a connection;
// a connection that fails at the transport level is closed instead of returned. Idle
// connections beyond `minIdleConns` are closed once they have been idle for `connMaxIdleTime`.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/Config.h"
#include "utils/Error.h"

struct redisContext;
struct redisReply;

namespace cache {

struct ReplyFree {
    void operator()(redisReply* r) const;
};
using RedisReply = std::unique_ptr<redisReply, ReplyFree>;

class RedisConnectionPool {
public:
    explicit RedisConnectionPool(const config::RedisCache& settings);
    ~RedisConnectionPool();
    RedisConnectionPool(const RedisConnectionPool&) = delete;
    RedisConnectionPool& operator=(const RedisConnectionPool&) = delete;

    // Runs one command (binary-safe arguments). A Redis error reply becomes an error.
    utils::Result<RedisReply> command(const std::vector<std::string>& args);

private:
    struct Idle {
        redisContext* conn;
        std::chrono::steady_clock::time_point since;
    };
    utils::Result<redisContext*> acquire();
    void release(redisContext* conn, bool healthy);
    std::string address() const;
    utils::Result<redisContext*> dial() const;
    void closeStaleLocked();

    config::RedisCache settings_;
    std::size_t poolSize_;
    std::mutex mu_;
    std::condition_variable freed_;
    std::deque<Idle> idle_;  // most recently used at the back
    std::size_t open_ = 0;   // idle and leased
};

}  // namespace cache
