/*
 * Sends Redis commands over a limited set of blocking hiredis connections shared between threads.
 * command() leases a connection from acquire(), which reuses an idle one or dials, and hands it
 * back through release(), which keeps or closes it. One mutex guards the idle list and the count
 * of open connections, and a condition variable wakes a waiter when release() makes room. Dialing
 * and commands run outside that mutex, so a slow server does not block other threads' bookkeeping.
 */
#include "cache/RedisConnectionPool.h"

#include <sys/time.h>

#include <algorithm>
#include <thread>

#include <hiredis/hiredis.h>

namespace cache {

namespace {

constexpr timeval kDialTimeout{5, 0};
constexpr timeval kCommandTimeout{3, 0};
constexpr auto kPoolWait = std::chrono::seconds(4);

// The pointers borrow from `args`, and the separate lengths let an argument hold zero bytes. A
// null result means the connection failed, with the reason in c->errstr; an error sent by Redis is
// a non-null reply.
RedisReply run(redisContext* c, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<std::size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return RedisReply(static_cast<redisReply*>(
        redisCommandArgv(c, static_cast<int>(args.size()), argv.data(), lens.data())));
}

}  // namespace

void ReplyFree::operator()(redisReply* r) const { freeReplyObject(r); }

// A poolSize of zero or less gives ten connections per hardware thread, so 80 for 8 threads.
// hardware_concurrency() may return 0, which max() raises to 1.
RedisConnectionPool::RedisConnectionPool(const config::RedisCache& settings)
    : settings_(settings),
      poolSize_(settings.poolSize > 0 ? static_cast<std::size_t>(settings.poolSize)
                                      : 10 * std::max(1u, std::thread::hardware_concurrency())) {}

RedisConnectionPool::~RedisConnectionPool() {
    for (auto& i : idle_) redisFree(i.conn);
}

std::string RedisConnectionPool::address() const {
    return settings_.host + ":" + std::to_string(settings_.port);
}

utils::Result<redisContext*> RedisConnectionPool::dial() const {
    redisContext* c = redisConnectWithTimeout(settings_.host.c_str(),
                                              static_cast<int>(settings_.port), kDialTimeout);
    if (!c) return utils::Error::plain("dial tcp " + address() + ": out of memory");
    // hiredis reports a failed connect inside the context, so the message is copied out before the
    // context is freed.
    if (c->err) {
        auto err = utils::Error::plain("dial tcp " + address() + ": " + c->errstr);
        redisFree(c);
        return err;
    }
    redisSetTimeout(c, kCommandTimeout);
    auto setup = [&](std::vector<std::string> args) -> utils::Error {
        RedisReply r = run(c, args);
        if (!r) return utils::Error::plain(c->errstr);
        if (r->type == REDIS_REPLY_ERROR) return utils::Error::plain(std::string(r->str, r->len));
        return {};
    };
    utils::Error err;
    // AUTH goes before SELECT, because a server that demands a password refuses other commands
    // until then.
    if (!settings_.password.empty()) err = setup({"AUTH", settings_.password});
    if (!err && settings_.db != 0) err = setup({"SELECT", std::to_string(settings_.db)});
    if (err) {
        redisFree(c);
        return err;
    }
    return c;
}

void RedisConnectionPool::closeStaleLocked() {
    if (settings_.connMaxIdleTime <= 0) return;
    auto limit = std::chrono::steady_clock::now() - std::chrono::seconds(settings_.connMaxIdleTime);
    // Clamped before use as a size: -1 cast to size_t would be huge and no connection would ever
    // count as surplus.
    auto minIdle = static_cast<std::size_t>(std::max<std::int64_t>(0, settings_.minIdleConns));
    // The front holds the longest idle.
    while (idle_.size() > minIdle && idle_.front().since < limit) {
        redisFree(idle_.front().conn);
        idle_.pop_front();
        --open_;
    }
}

utils::Result<redisContext*> RedisConnectionPool::acquire() {
    std::unique_lock lock(mu_);
    closeStaleLocked();
    if (!freed_.wait_for(lock, kPoolWait, [&] { return !idle_.empty() || open_ < poolSize_; }))
        return utils::Error::plain("redis: connection pool timeout");
    if (!idle_.empty()) {
        // Reusing the newest connection lets the others age at the front, where closeStaleLocked()
        // finds them.
        redisContext* c = idle_.back().conn;
        idle_.pop_back();
        return c;
    }
    // The place is reserved before unlocking, so threads arriving during the dial cannot exceed
    // poolSize_. A failed dial gives it back through release().
    ++open_;
    lock.unlock();
    auto c = dial();
    if (!c) release(nullptr, false);
    return c;
}

void RedisConnectionPool::release(redisContext* conn, bool healthy) {
    {
        std::lock_guard lock(mu_);
        if (healthy) {
            idle_.push_back({conn, std::chrono::steady_clock::now()});
        } else {
            if (conn) redisFree(conn);
            --open_;
        }
    }
    freed_.notify_one();
}

utils::Result<RedisReply> RedisConnectionPool::command(const std::vector<std::string>& args) {
    auto conn = acquire();
    if (!conn) return conn.error();
    RedisReply reply = run(*conn, args);
    if (!reply) {
        // The text lives in the context, which release() frees, so it is copied first.
        auto err = utils::Error::plain(std::string((*conn)->errstr));
        release(*conn, false);
        return err;
    }
    // An error reply still leaves the connection usable, and the reply does not depend on the
    // context, so the lease ends before the reply is examined.
    release(*conn, true);
    if (reply->type == REDIS_REPLY_ERROR)
        return utils::Error::plain(std::string(reply->str, reply->len));
    return reply;
}

}  // namespace cache
