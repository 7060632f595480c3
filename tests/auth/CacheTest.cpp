/*
 * Runs one shared set of checks against both the in-memory cache and the Redis cache, then tests
 * what is particular to each. checkContract covers storing, expiry, clearing, typed values and
 * locks through the common interface. The in-memory tests add the memory budget and concurrent
 * use, the Redis test looks at the stored keys over a second connection, and the last test checks
 * which settings let the server start.
 */
#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <boost/describe/class.hpp>
#include <functional>
#include <thread>

#include "cache/CacheValue.h"
#include "cache/FreeCache.h"
#include "cache/RedisCache.h"
#include "core/Cache.h"
#include "core/Config.h"
#include "support/Redis.h"

namespace cachetest {

struct Sample {
    std::string name;
    std::int64_t count = 0;
};
// Boost.Describe needs this in the namespace of the type. It lists the members that SetValue and
// GetValue convert.
BOOST_DESCRIBE_STRUCT(Sample, (), (name, count))

}  // namespace cachetest

namespace {

using namespace std::chrono_literals;
using cachetest::Sample;

config::Cache section(const std::string& mode) {
    config::Cache c = core::getDefaultConfig().cache;
    c.mode = mode;
    return c;
}

config::Cache redisSection(int port, const std::string& password) {
    config::Cache c = section("redis");
    c.redis.host = "127.0.0.1";
    c.redis.port = port;
    c.redis.password = password;
    return c;
}

// The behaviour every back end shares.
void checkContract(cache::Cache& c) {
    // A returned error tests true, so ASSERT_FALSE means that the call succeeded. Exists and Lock
    // wrap their bool in a result, hence the dereference. A failed ASSERT leaves only this
    // function, and the calling test goes on.
    std::string out;
    ASSERT_FALSE(c.Ping());
    ASSERT_FALSE(c.Clear());
    EXPECT_TRUE(c.Get("a", out).is(cache::ErrCacheMiss));
    // The explicit length of 7 keeps the zero byte. A back end that handled values as C strings
    // would cut this one after three bytes.
    ASSERT_FALSE(c.Set("a", std::string("one\0two", 7), 0ms));
    ASSERT_FALSE(c.Get("a", out));
    EXPECT_EQ(out, std::string("one\0two", 7));
    EXPECT_TRUE(*c.Exists("a"));
    ASSERT_FALSE(c.Set("a", "replaced", 0ms));
    ASSERT_FALSE(c.Get("a", out));
    EXPECT_EQ(out, "replaced");
    ASSERT_FALSE(c.Delete("a"));
    EXPECT_FALSE(*c.Exists("a"));
    EXPECT_FALSE(c.Delete("a")) << "deleting a missing key is no failure";

    ASSERT_FALSE(c.Set("short", "v", 40ms));
    EXPECT_TRUE(*c.Exists("short"));
    // Waits twice the time to live, which leaves a margin for timers that run late.
    std::this_thread::sleep_for(80ms);
    EXPECT_FALSE(*c.Exists("short"));
    EXPECT_TRUE(c.Get("short", out).is(cache::ErrCacheMiss));

    ASSERT_FALSE(c.Set("k1", "1", 0ms));
    ASSERT_FALSE(c.Set("k2", "2", 0ms));
    ASSERT_FALSE(c.Clear());
    EXPECT_FALSE(*c.Exists("k1"));
    EXPECT_FALSE(*c.Exists("k2"));

    ASSERT_FALSE(cache::SetValue(c, "sample", Sample{"x", 7}));
    Sample s;
    ASSERT_FALSE(cache::GetValue(c, "sample", s));
    EXPECT_EQ(s.name, "x");
    EXPECT_EQ(s.count, 7);
    // A value of the wrong shape has to be told apart from a miss, both for a record read as a
    // number and for text that is not JSON.
    std::int64_t number = 0;
    EXPECT_TRUE(cache::GetValue(c, "sample", number).is(cache::ErrInvalidType));
    ASSERT_FALSE(c.Set("text", "not json", 0ms));
    EXPECT_TRUE(cache::GetValue(c, "text", s).is(cache::ErrInvalidType));

    EXPECT_TRUE(*c.Lock("job", 10s));
    EXPECT_FALSE(*c.Lock("job", 10s)) << "held";
    EXPECT_FALSE(c.Unlock("job"));
    EXPECT_TRUE(c.Unlock("job").is(cache::ErrLockNotHeld));
    // This lock is never released. It has to lapse by itself, or a holder that stopped would block
    // the job for good.
    EXPECT_TRUE(*c.Lock("job", 40ms));
    std::this_thread::sleep_for(80ms);
    EXPECT_TRUE(*c.Lock("job", 10s)) << "the earlier lock ran out";
    EXPECT_FALSE(c.Unlock("job"));
}

TEST(FreeCache, BudgetIsReservedFromTheSetting) {
    // Settings of zero or less fall back to 100 MB, which is 100 * 1048576 = 104857600 bytes; a
    // setting of 3 gives 3 * 1048576 = 3145728.
    struct Case {
        std::int64_t maxMemoryMB;
        std::size_t bytes;
    } cases[] = {{0, 104857600}, {-5, 104857600}, {100, 104857600}, {3, 3145728}};
    for (const auto& c : cases) {
        cache::FreeCache fc(config::FreeCache{c.maxMemoryMB, 60});
        EXPECT_EQ(fc.capacityBytes(), c.bytes) << c.maxMemoryMB;
        EXPECT_EQ(fc.defaultExpire(), 60s);
    }
}

TEST(FreeCache, KeepsTheCacheContract) {
    cache::FreeCache c(config::FreeCache{1, 3600});
    checkContract(c);
}

TEST(FreeCache, StaysWithinItsBudgetDroppingTheOldest) {
    cache::FreeCache c(config::FreeCache{1, 0});
    // 64 values of 61440 bytes make 3932160 bytes, far more than the 1 MB budget, so the early
    // keys have to be dropped.
    const std::string value(60 * 1024, 'v');
    for (int i = 0; i < 64; ++i) ASSERT_FALSE(c.Set("key" + std::to_string(i), value, 0ms));
    int present = 0;
    for (int i = 0; i < 64; ++i) present += *c.Exists("key" + std::to_string(i)) ? 1 : 0;
    // The 5 is the length of the longest key, such as key63. With 1048576 bytes, 17 entries of
    // 61445 pass at 1044565, and 18 would not.
    EXPECT_LE(present * (value.size() + 5), c.capacityBytes());
    EXPECT_GE(present, 10);
    EXPECT_TRUE(*c.Exists("key63"));
    EXPECT_FALSE(*c.Exists("key0"));
    // Here an error is the expected result: a value of half the budget and an empty key are both
    // refused.
    EXPECT_TRUE(c.Set("huge", std::string(c.capacityBytes() / 2, 'x'), 0ms));
    EXPECT_TRUE(c.Set("", "v", 0ms));
}

TEST(FreeCache, ConcurrentWritersNeverMixValues) {
    cache::FreeCache c(config::FreeCache{1, 0});
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Threads overlap on 50 keys, and each value repeats the last character of its
                // key, so any other character in a value read back means that entries were mixed.
                // With t = 3 and i = 1 the key is k10 and the value is 1001 zeros.
                std::string key = "k" + std::to_string((i * 7 + t) % 50);
                if (i % 2) {
                    (void)c.Set(key, std::string(1000 + (i % 3000), key.back()), 0ms);  // a refusal is fine here
                } else if (std::string v; !c.Get(key, v)) {
                    if (v.find_first_not_of(key.back()) != std::string::npos) ++bad;
                }
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(bad.load(), 0);
}

TEST(RedisCache, KeepsTheCacheContractAgainstARealServer) {
    testsupport::RedisServer server("s3cret");
    auto service = cache::NewCache(redisSection(server.port(), "s3cret"));
    ASSERT_TRUE(service) << service.error().text();
    checkContract(**service);

    // Clear removes only this server's keys.
    redisContext* raw = redisConnect("127.0.0.1", server.port());
    // The second connection bypasses the cache, so it must authenticate on its own, and its key is
    // stored without the prefix that the TTL command below uses.
    freeReplyObject(redisCommand(raw, "AUTH s3cret"));
    freeReplyObject(redisCommand(raw, "SET foreign keep"));
    ASSERT_FALSE((*service)->Set("mine", "v", 0ms));
    ASSERT_FALSE((*service)->Clear());
    auto* r = static_cast<redisReply*>(redisCommand(raw, "GET foreign"));
    ASSERT_TRUE(r && r->type == REDIS_REPLY_STRING);
    EXPECT_EQ(std::string(r->str, r->len), "keep");
    freeReplyObject(r);
    // The default expiry applies to a zero time to live.
    ASSERT_FALSE((*service)->Set("ttl", "v", 0ms));
    r = static_cast<redisReply*>(redisCommand(raw, "TTL trovix:ttl"));
    ASSERT_TRUE(r && r->type == REDIS_REPLY_INTEGER);
    // A range is checked because the remaining seconds may already have counted down when the
    // command runs.
    EXPECT_GT(r->integer, 3500);
    EXPECT_LE(r->integer, 3600);
    freeReplyObject(r);
    redisFree(raw);
}

TEST(CacheService, StartFailures) {
    testsupport::RedisServer server("right");
    int closedPort = testsupport::freeLoopbackPort();
    // The mode is matched exactly: redis starts, while Redis with a capital and the empty text are
    // refused as unsupported.
    struct Case {
        const char* name;
        config::Cache section;
        std::string fault;  // "" = the start goes on
    } cases[] = {
        {"freeCache", section("freeCache"), ""},
        {"redis", redisSection(server.port(), "right"), ""},
        {"redis, nothing listening", redisSection(closedPort, ""),
         "panic: get yamlConf error:dial tcp 127.0.0.1:" + std::to_string(closedPort)},
        {"redis, wrong password", redisSection(server.port(), "wrong"),
         "panic: get yamlConf error:WRONGPASS"},
        {"Redis", section("Redis"), "panic: get yamlConf error:unsupported cache type"},
        {"empty", section(""), "panic: get yamlConf error:unsupported cache type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault.empty()) {
            core::initCache(c.section);
            ASSERT_TRUE(core::CacheService());
            EXPECT_FALSE(core::CacheService()->Ping());
        } else {
            // A failed start ends the process, so EXPECT_EXIT runs it in a child, expects exit
            // code 2 and matches the fault as a regular expression against what the child wrote to
            // stderr.
            EXPECT_EXIT(core::initCache(c.section), testing::ExitedWithCode(2), c.fault);
        }
    }
}

}  // namespace
