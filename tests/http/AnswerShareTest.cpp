// Answers waiting for readers that do not read: one address's unread answers stop at its share
// of the answer budget (its further requests get 503 with Retry-After), other addresses are
// answered meanwhile, and the address is served again once its connections are gone.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "RawPeer.h"
#include "RunningServer.h"

namespace {

using httptest::RawPeer;
using std::chrono::milliseconds;

constexpr std::size_t kPage = 6 << 20;  // more than the kernel's socket buffers take in
constexpr int kAddresses = 5;
constexpr int kUnreadPerAddress = 6;

const std::string kAsk = "GET /page HTTP/1.1\r\nHost: x\r\n\r\n";

class AnswerShare : public ::testing::Test {
protected:
    void SetUp() override {
        router_.handle("GET", "/page", [](http::Context& c) { c.res.text(200, "text/plain", std::string(kPage, 'p')); });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.answerBudgetBytes = 16 * kPage;
        options.answerBudgetPerPeer = 2 * kPage;
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // The status line of the answer to a request from `from`, read whole when `readAll`.
    static std::string askAndRead(unsigned short port, const char* from) {
        RawPeer peer(port, from);
        peer.send("GET /page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::string got = peer.readToEnd();
        return got.size() > kPage ? got.substr(0, 12) : "short answer: " + got.substr(0, 12);
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
};

TEST_F(AnswerShare, UnreadAnswersStopAtTheirAddressesShareAndOtherAddressesAreAnswered) {
    std::vector<std::unique_ptr<RawPeer>> unread;
    int refused = 0, answered = 0;
    for (int a = 0; a < kAddresses; ++a) {
        const std::string from = "127.0.0.1" + std::to_string(a);  // 127.0.0.10 … 127.0.0.14
        for (int i = 0; i < kUnreadPerAddress; ++i) {
            unread.push_back(std::make_unique<RawPeer>(server_->port(), from.c_str(), 4096));
            ASSERT_TRUE(unread.back()->connected());
            unread.back()->send(kAsk);
            // Only the head is read: the page stays waiting in the server.
            const std::string head = unread.back()->readHead();
            if (head.starts_with("HTTP/1.1 503")) {
                ++refused;
                EXPECT_NE(head.find("\r\nRetry-After: 2\r\n"), std::string::npos) << head;
            } else if (head.starts_with("HTTP/1.1 200")) {
                ++answered;
            }
        }
    }
    // Each address had two pages waiting at most; the rest was refused.
    EXPECT_LE(answered, 2 * kAddresses);
    EXPECT_EQ(refused + answered, kAddresses * kUnreadPerAddress);

    // Another address, and the machine itself, are answered in full meanwhile.
    for (const char* from : {"127.0.0.20", "127.0.0.1"}) EXPECT_EQ(askAndRead(server_->port(), from), "HTTP/1.1 200") << from;

    // Once the readers are gone, their addresses are served again.
    unread.clear();
    std::string again;
    for (int i = 0; i < 100 && again != "HTTP/1.1 200"; ++i) {
        if (i > 0) std::this_thread::sleep_for(milliseconds(50));
        again = askAndRead(server_->port(), "127.0.0.10");
    }
    EXPECT_EQ(again, "HTTP/1.1 200");
}

}  // namespace
