// Request::clientGone(): a handler at work learns that its client closed or reset the
// connection, and is never told so while the client waits for the answer or already sent its
// next request.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using namespace std::chrono_literals;
using http::Context;

// What the handler of /wait saw: it runs until its client is gone or the test releases it.
class WaitingHandler {
public:
    void run(Context& c) {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        while (!released_ && !c.req.clientGone()) changed_.wait_for(lock, 2ms);
        sawGone_ = c.req.clientGone();
        ++finished_;
        changed_.notify_all();
        lock.unlock();
        c.res.text(200, "text/plain", "done");
    }
    bool waitStarted(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return started_ >= count; });
    }
    bool waitFinished(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return finished_ >= count; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool sawGone() {
        std::lock_guard lock(mutex_);
        return sawGone_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int started_ = 0, finished_ = 0;
    bool released_ = false, sawGone_ = false;
};

class ClientGone : public ::testing::Test {
protected:
    void SetUp() override {
        router_.handle("GET", "/wait", [this](Context& c) { handler_.run(c); });
        router_.handle("GET", "/ping", [](Context& c) { c.res.text(200, "text/plain", "pong"); });
        server_ = std::make_unique<httptest::RunningServer>(router_);
    }
    void TearDown() override { handler_.release(); }

    // A bare connection, for the ways of leaving that the test client does not offer.
    int connectRaw() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(server_->port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        const std::string request = "GET /wait HTTP/1.1\r\nHost: x\r\n\r\n";
        EXPECT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        return fd;
    }

    http::Router router_;
    WaitingHandler handler_;
    std::unique_ptr<httptest::RunningServer> server_;
};

TEST_F(ClientGone, EveryWayOfLeavingReachesTheHandler) {
    struct Case {
        const char* name;
        std::function<void(int fd)> leave;
        bool closesLater;  // the descriptor stays open until the handler ended
    };
    const Case cases[] = {
        {"close", [](int fd) { ::close(fd); }, false},
        {"half-close", [](int fd) { ::shutdown(fd, SHUT_WR); }, true},
        {"reset", [](int fd) {
             linger hard{1, 0};  // closing with a zero linger time sends RST
             ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
             ::close(fd);
         }, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        int fd = connectRaw();
        ASSERT_TRUE(handler_.waitStarted(n));
        c.leave(fd);
        ASSERT_TRUE(handler_.waitFinished(n)) << "the handler was never told";
        EXPECT_TRUE(handler_.sawGone());
        if (c.closesLater) ::close(fd);
    }
}

TEST_F(ClientGone, AWaitingClientIsNotGoneAndKeepsItsConnection) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    client.send("GET", "/wait");
    ASSERT_TRUE(handler_.waitStarted(1));
    handler_.release();
    auto res = client.readResponse();
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "done");
    EXPECT_FALSE(handler_.sawGone());
    // The watch of the first request leaves the connection as it was for the next one.
    res = client.request("GET", "/ping");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "pong");
}

TEST_F(ClientGone, APipelinedRequestIsNotTakenForALeaveNorLost) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    client.send("GET", "/wait");
    ASSERT_TRUE(handler_.waitStarted(1));
    client.send("GET", "/ping");  // the next request, sent while the first one is being answered
    std::this_thread::sleep_for(50ms);  // time for the server to see those bytes (no assertion on time)
    handler_.release();
    auto first = client.readResponse();
    EXPECT_EQ(first.body, "done");
    EXPECT_FALSE(handler_.sawGone());
    auto second = client.readResponse();
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "pong");
}

}  // namespace
