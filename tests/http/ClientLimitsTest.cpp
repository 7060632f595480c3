// Time limits and connection caps: silent, slow and greedy clients lose their connections,
// clients that make progress keep them, and the machine itself always gets through.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A connection from a chosen loopback address (127.0.0.2 stands for a LAN peer).
class RawPeer {
public:
    RawPeer(unsigned short port, const char* from) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawPeer() { ::close(fd_); }

    void send(const std::string& bytes) { (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Everything until the server closes (or 5 s pass).
    std::string readToEnd() {
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    bool connected() const { return connected_; }

private:
    int fd_;
    bool connected_ = false;
};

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

}  // namespace
