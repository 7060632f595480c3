// Password guessing: the per-address back-off, the rate-limited failure log, and a flood of
// guesses that leaves the catalogue answering.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "auth/AuthApi.h"
#include "auth/AuthTestEnv.h"
#include "http/RunningServer.h"
#include "processors/LoginThrottle.h"
#include "support/HttpClient.h"
#include "utils/Password.h"
#include "utils/PasswordPool.h"

namespace {

using processors::LoginThrottle;
using std::chrono::seconds;

struct FakeClock {
    LoginThrottle::Clock::time_point now{};
    void pass(LoginThrottle::Clock::duration d) { now += d; }
};

TEST(LoginThrottle, WaitsDoubleAfterTheFreeFailuresAndEndWithASuccess) {
    FakeClock clock;
    LoginThrottle throttle([&] { return clock.now; });
    // failures so far -> wait before the next attempt
    const std::pair<int, std::optional<seconds>> table[] = {
        {1, std::nullopt}, {2, std::nullopt}, {3, seconds(1)}, {4, seconds(2)}, {5, seconds(4)}, {6, seconds(8)},
        {12, seconds(300)},  // capped
    };
    int failures = 0;
    for (const auto& [after, wait] : table) {
        while (failures < after) {
            throttle.failed("10.0.0.1");
            ++failures;
        }
        SCOPED_TRACE(after);
        EXPECT_EQ(throttle.waitFor("10.0.0.1"), wait);
    }
    EXPECT_EQ(throttle.waitFor("10.0.0.2"), std::nullopt);  // other addresses are not held back
    clock.pass(seconds(299));
    EXPECT_EQ(throttle.waitFor("10.0.0.1"), seconds(1));
    clock.pass(seconds(1));
    EXPECT_EQ(throttle.waitFor("10.0.0.1"), std::nullopt);
    throttle.succeeded("10.0.0.1");
    throttle.failed("10.0.0.1");
    EXPECT_EQ(throttle.waitFor("10.0.0.1"), std::nullopt);  // counting starts afresh

    // A long quiet spell forgets the failures too.
    for (int i = 0; i < 2; ++i) throttle.failed("10.0.0.3");
    clock.pass(std::chrono::minutes(31));
    throttle.failed("10.0.0.3");
    EXPECT_EQ(throttle.waitFor("10.0.0.3"), std::nullopt);
}

TEST(LoginThrottle, OneLogLinePerAddressAndMinuteSumsUpTheRest) {
    FakeClock clock;
    LoginThrottle throttle([&] { return clock.now; });
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) {
        if (auto line = throttle.failed("10.0.0.9")) lines.push_back(*line);
        clock.pass(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "管理员密码错误, address 10.0.0.9");
    clock.pass(seconds(60));
    auto later = throttle.failed("10.0.0.9");
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, "管理员密码错误, address 10.0.0.9, 50 failures since the last line, next attempt checked after a wait");
}

TEST(LoginThrottle, TheLoginRouteHoldsBackAnAddressEvenWithTheRightPassword) {
    authtest::useConfig([](config::Config& c) { c.general.adminPassword = "right"; });
    authtest::AuthApi api;
    auto login = [&](const std::string& pw) {
        http::Context c;
        c.req.method = "POST";
        c.req.target = c.req.path = "/api/login/admin";
        c.req.peerAddress = "192.168.3.1";
        c.req.headers.emplace("Host", "localhost:12345");
        c.req.body = R"({"password":")" + pw + R"("})";
        api.router().dispatch(c);
        return c.res;
    };
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(login("wrong").status, 200);
    std::string log = testing::internal::GetCapturedStdout();
    auto held = login("right");
    EXPECT_EQ(held.status, 429);
    ASSERT_EQ(held.headers.count("Retry-After"), 1u);
    EXPECT_EQ(held.headers.find("Retry-After")->second, "1");
    EXPECT_EQ(held.body, R"({"status":false,"statusCode":1,"msg":"登录失败次数过多，请稍后再试","data":{}})");
    EXPECT_EQ(held.headers.count("Set-Cookie"), 0u);
    // The three failures made one log line.
    std::size_t count = 0;
    for (std::size_t at = 0; (at = log.find("管理员密码错误, address 192.168.3.1", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, 1u) << log;

    std::this_thread::sleep_for(seconds(1));
    EXPECT_EQ(login("right").status, 200);
}

// 24 clients guess as fast as they can, each guess from a fresh forwarded address (so the
// back-off never engages and every guess costs a full password check). A catalogue request
// in the middle of it must still answer within 500 ms; without the password pool it waited for
// a free worker behind the guesses.
TEST(LoginThrottle, AFloodOfGuessesLeavesTheCatalogueAnswering) {
    authtest::useConfig([](config::Config& c) { c.general.adminPassword = utils::HashAdminPassword("s3cret"); });
    authtest::AuthApi api;
    httptest::RunningServer server(api.router());
    // Every check that gets its turn holds it until the catalogue has been asked: the pool is as
    // full as the flood can make it, and a catalogue answer queued behind the checks never comes.
    std::mutex gateMutex;
    std::condition_variable gateOpened;
    bool open = false;
    utils::setPasswordCheckGateForTests([&] {
        std::unique_lock lock(gateMutex);
        gateOpened.wait(lock, [&] { return open; });
    });
    struct GateReset {
        ~GateReset() { utils::setPasswordCheckGateForTests({}); }
    } gateReset;
    auto openGate = [&] {
        {
            std::lock_guard lock(gateMutex);
            open = true;
        }
        gateOpened.notify_all();
    };

    std::atomic<bool> stop{false};
    std::atomic<int> refusedBusy{0}, checked{0}, failed{0};
    std::vector<std::thread> guessers;
    for (int t = 0; t < 24; ++t) {
        guessers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) {
                try {
                    testsupport::HttpClient client(server.port());
                    client.setTimeout(std::chrono::minutes(5));  // a held check answers once the gate opens
                    auto res = client.request("POST", "/api/login/admin", R"({"password":"guess"})",
                                              {{"X-Forwarded-For", "10.1." + std::to_string(t) + "." + std::to_string(i % 250)}});
                    if (res.status == 503) ++refusedBusy;
                    else if (res.status == 200) ++checked;
                    else ++failed;
                } catch (const std::exception&) {
                    ++failed;
                }
            }
        });
    }
    // A refusal means every turn is held and the waiting places are full.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (refusedBusy == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(refusedBusy.load(), 0);  // the pool turned the surplus away instead of queueing it
    for (int i = 0; i < 10; ++i) {
        testsupport::HttpClient client(server.port());
        EXPECT_EQ(client.request("GET", "/api/app/data").status, 200);
    }
    openGate();
    while (checked == 0 && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    for (auto& t : guessers) t.join();
    EXPECT_GT(checked.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

}  // namespace
