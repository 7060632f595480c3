// Time limits, connection caps and the body budget: silent, slow and greedy clients lose their
// connections, clients that make progress keep them, and the machine itself always gets through.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "RawPeer.h"
#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;
using httptest::RawPeer;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class LimitedServer : public ::testing::Test {
protected:
    void start(http::ServerOptions options) {
        router_.handle("GET", "/ok", [](Context& c) { c.res.text(200, "text/plain", "ok"); });
        router_.handle("POST", "/json", [](Context& c) { c.res.text(200, "text/plain", std::to_string(c.req.body.size())); });
        router_.handle("GET", "/slow-stream", [](Context& c) {
            c.res.sendStream(200, "application/octet-stream", std::make_shared<TrickleSource>());
        });
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    static http::ServerOptions shortLimits() {
        http::ServerOptions o = httptest::RunningServer::quiet();
        o.timeouts.header = milliseconds(300);
        o.timeouts.idle = milliseconds(300);
        o.timeouts.bodyProgress = milliseconds(300);
        o.timeouts.writeProgress = milliseconds(300);
        return o;
    }

    // A stream that sends a little every 100 ms: slower than any limit in total, but never
    // stalled for longer than one.
    class TrickleSource : public http::StreamSource {
    public:
        std::size_t read(char* buf, std::size_t size) override {
            if (sent_ == 10 || cancelled_) return 0;
            std::this_thread::sleep_for(milliseconds(100));
            ++sent_;
            buf[0] = 't';
            return size > 0 ? 1 : 0;
        }
        void cancel() override { cancelled_ = true; }

    private:
        int sent_ = 0;
        std::atomic<bool> cancelled_{false};
    };

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
};

TEST_F(LimitedServer, SilentSlowAndIdleClientsAreClosedAfterTheirLimits) {
    start(shortLimits());
    const struct {
        const char* what;
        std::string sent;
    } cases[] = {
        {"silent socket", ""},
        {"half-sent head", "GET /ok HTTP/1.1\r\nHost: x\r\nX-Slow: "},
        {"unfinished body", "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nhalf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawPeer peer(server_->port(), "127.0.0.1");
        const auto began = Clock::now();
        peer.send(c.sent);
        EXPECT_EQ(peer.readToEnd(), "");  // closed, without an answer
        EXPECT_LT(Clock::now() - began, milliseconds(2000));
    }

    // Kept alive after an answer, then idle.
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    EXPECT_EQ(client.request("GET", "/ok").body, "ok");
    const auto began = Clock::now();
    EXPECT_EQ(client.readSome(), "");
    EXPECT_GE(Clock::now() - began, milliseconds(250));
    EXPECT_LT(Clock::now() - began, milliseconds(2000));
}

TEST_F(LimitedServer, AHeadTrickledInStillEndsAtTheHeadLimit) {
    start(shortLimits());
    RawPeer peer(server_->port(), "127.0.0.1");
    const auto began = Clock::now();
    for (char ch : std::string("GET /ok HTTP/1.1\r\nX-Drip: aaaaaaaa")) {
        peer.send(std::string(1, ch));
        std::this_thread::sleep_for(milliseconds(30));
    }
    EXPECT_EQ(peer.readToEnd(), "");
    EXPECT_LT(Clock::now() - began, milliseconds(3000));
}

TEST_F(LimitedServer, AStreamThatKeepsMakingProgressOutlivesEveryLimit) {
    start(shortLimits());
    testsupport::HttpClient client(server_->port());
    auto res = client.request("GET", "/slow-stream");  // ~1 s in total, 100 ms between pieces
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, std::string(10, 't'));
}

TEST_F(LimitedServer, AReaderThatStopsReadingIsCutOff) {
    router_.handle("GET", "/big", [](Context& c) { c.res.text(200, "application/octet-stream", std::string(64 << 20, 'b')); });
    start(shortLimits());
    RawPeer peer(server_->port(), "127.0.0.1");
    peer.send("GET /big HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(milliseconds(1500));  // never read: the server's writes stall
    std::string got = peer.readToEnd();
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), std::size_t(64) << 20);  // cut off before the end
}

TEST_F(LimitedServer, APeerOverItsCapIsRefusedWhileTheMachineItselfGetsThrough) {
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.caps.perPeer = 3;
    start(options);
    std::vector<std::unique_ptr<RawPeer>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawPeer>(server_->port(), "127.0.0.2"));
        ASSERT_TRUE(held.back()->connected());
    }
    RawPeer surplus(server_->port(), "127.0.0.2");
    surplus.send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(surplus.readToEnd().substr(0, 12), "HTTP/1.1 503");

    // Another LAN peer has its own share; the machine itself is never counted.
    RawPeer other(server_->port(), "127.0.0.3");
    other.send("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(other.readToEnd().substr(0, 12), "HTTP/1.1 200");
    std::vector<std::unique_ptr<testsupport::HttpClient>> local;
    for (int i = 0; i < 6; ++i) {
        local.push_back(std::make_unique<testsupport::HttpClient>(server_->port()));
        local.back()->setKeepAlive(true);
        EXPECT_EQ(local.back()->request("GET", "/ok").body, "ok");
    }

    held.pop_back();  // a slot frees up once a connection ends
    std::this_thread::sleep_for(milliseconds(100));
    RawPeer again(server_->port(), "127.0.0.2");
    again.send("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(again.readToEnd().substr(0, 12), "HTTP/1.1 200");
}

TEST_F(LimitedServer, TheTotalCapRefusesLanPeersButNotTheMachine) {
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.caps.total = 2;
    start(options);
    RawPeer a(server_->port(), "127.0.0.2"), b(server_->port(), "127.0.0.3");
    RawPeer c(server_->port(), "127.0.0.4");
    c.send("GET /ok HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c.readToEnd().substr(0, 12), "HTTP/1.1 503");
    testsupport::HttpClient local(server_->port());
    EXPECT_EQ(local.request("GET", "/ok").body, "ok");
}

// One address announcing bodies it never sends holds none of the body budget; sending, it holds
// at most its share; either way its bodies are cut off once they fall behind the pace, also
// when a byte trickles in now and then. Other addresses and the machine itself are served meanwhile.
TEST_F(LimitedServer, OnePeersBodiesStarveNoOneAndAreCutOffWhenTooSlow) {
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.bodyBudgetBytes = 64 * 1024;  // one LAN address holds 32 KiB at most
    options.timeouts.bodyRateWindow = milliseconds(3000);
    options.timeouts.bodyMinRate = 16 * 1024;  // 48 KiB a window; the progress limit stays at 30 s
    start(options);
    auto post = [&](const char* from, std::size_t size) {
        RawPeer peer(server_->port(), from);
        peer.send("POST /json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(size) +
                  "\r\n\r\n" + std::string(size, 'b'));
        return peer.readToEnd();
    };
    auto expectServed = [&](const char* what) {
        for (const char* from : {"127.0.0.3", "127.0.0.1"}) {
            const std::string answer = post(from, 8192);
            EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 200") << what << ", from " << from;
            EXPECT_TRUE(answer.ends_with("\r\n\r\n8192")) << what << ", from " << from;
        }
    };
    const std::string announce = "POST /json HTTP/1.1\r\nHost: x\r\nContent-Length: 8192\r\n\r\n";

    // Sixteen 8 KiB bodies announced, twice the budget, and not a byte of them sent.
    std::vector<std::unique_ptr<RawPeer>> attack;
    for (int i = 0; i < 16; ++i) {
        attack.push_back(std::make_unique<RawPeer>(server_->port(), "127.0.0.2"));
        ASSERT_TRUE(attack.back()->connected());
        attack.back()->send(announce);
    }
    std::this_thread::sleep_for(milliseconds(200));  // the heads have been read
    expectServed("bodies announced only");

    // Now 7 KiB of each: four fit in the address's share, the other twelve are refused.
    for (auto& peer : attack) peer->send(std::string(7 * 1024, 'a'));
    std::this_thread::sleep_for(milliseconds(200));
    expectServed("one address holding its share");
    int refused = 0, cutOff = 0;
    for (auto& peer : attack) {
        const std::optional<std::string> answer = peer->readUntilClosed(milliseconds(10'000));
        ASSERT_TRUE(answer) << "a body that stalled was not cut off";
        if (answer->starts_with("HTTP/1.1 503")) ++refused;
        if (answer->empty()) ++cutOff;
    }
    EXPECT_GE(refused, 12);
    EXPECT_EQ(refused + cutOff, 16);

    // A byte every 100 ms never stalls for the progress limit, but falls behind the pace.
    RawPeer trickle(server_->port(), "127.0.0.4");
    trickle.send(announce);
    std::optional<std::string> end;
    for (int i = 0; i < 100 && !end; ++i) {
        trickle.send("t");
        end = trickle.readUntilClosed(milliseconds(100));
    }
    ASSERT_TRUE(end) << "a trickling body was not cut off within 10 s";
    EXPECT_EQ(*end, "");  // closed, without an answer
}

}  // namespace
