// Answers waiting for readers that do not read: one address's unread answers stop at its share
// of the answer budget (its further requests get 503 with Retry-After), other addresses are
// answered meanwhile, also when many addresses together fill the budget, and the address is
// served again once its connections are gone. A request is refused before its handler runs, or
// its handler's answer is sent.
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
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

// Many addresses with unread answers, on a budget of kFairBudget (an address's share is an eighth).
class AnswerFairParts : public ::testing::Test {
protected:
    static constexpr std::size_t kSmallPage = 256 << 10;  // more than the server's send buffer takes in
    static constexpr std::size_t kFairBudget = 160 * kSmallPage;

    void SetUp() override {
        router_.handle("GET", "/page", [](http::Context& c) { c.res.text(200, "text/plain", std::string(kSmallPage, 'p')); });
        // A write whose answer is larger than a page: the saved record as it was stored.
        router_.handle("POST", "/write", [this](http::Context& c) {
            ++writes_;
            c.res.text(200, "text/plain", std::string(kSmallPage + 1, 's'));
        });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.answerBudgetBytes = kFairBudget;
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // LAN address number i (127.0.1.1, 127.0.1.2 …).
    static std::string lanAddress(int i) { return "127.0.1." + std::to_string(1 + i); }

    // Asks a page from `from` on a new connection that reads only the answer's head; gives the
    // head's status line.
    std::string askUnread(const std::string& from) {
        unread_.push_back(std::make_unique<RawPeer>(server_->port(), from.c_str(), 4096));
        if (!unread_.back()->connected()) return "not connected";
        unread_.back()->send(kAsk);
        return unread_.back()->readHead().substr(0, 12);
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    std::vector<std::unique_ptr<RawPeer>> unread_;
    std::atomic<int> writes_{0};
};

struct Hoard {
    int addresses;
    int unreadPerAddress;
    bool someRefused;  // whether the hoarders' own shares stop some of their requests
};

void PrintTo(const Hoard& h, std::ostream* out) { *out << h.addresses << " addresses x " << h.unreadPerAddress; }

class AnswerHoards : public AnswerFairParts, public ::testing::WithParamInterface<Hoard> {};

TEST_P(AnswerHoards, HoardsOfManyAddressesLeaveAnAddressHoldingLittleAnswered) {
    const Hoard hoard = GetParam();
    int answered = 0, refused = 0;
    for (int a = 0; a < hoard.addresses; ++a)
        for (int i = 0; i < hoard.unreadPerAddress; ++i) {
            const std::string status = askUnread(lanAddress(a));
            answered += status == "HTTP/1.1 200";
            refused += status == "HTTP/1.1 503";
        }
    EXPECT_EQ(answered + refused, hoard.addresses * hoard.unreadPerAddress);
    EXPECT_GT(static_cast<std::size_t>(answered) * kSmallPage, kFairBudget) << "the budget was not filled";
    // Memory stays bounded: twice the budget, and one answer admitted below it.
    EXPECT_LE(static_cast<std::size_t>(answered) * kSmallPage, 2 * kFairBudget + kSmallPage);
    EXPECT_EQ(refused > 0, hoard.someRefused) << refused << " refused";

    // Another address is answered in full, each time.
    const std::string other = "127.0.2.1";
    for (int i = 0; i < 3; ++i) {
        RawPeer peer(server_->port(), other.c_str());
        peer.send("GET /page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::string got = peer.readToEnd();
        EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << "request " << i;
        EXPECT_TRUE(got.ends_with("\r\n\r\n" + std::string(kSmallPage, 'p'))) << "request " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnswerHoards,
                         ::testing::Values(Hoard{12, 24, true}, Hoard{200, 1, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.addresses) + "x" + std::to_string(info.param.unreadPerAddress);
                         });

struct HeldBeforeWrite {
    int unreadPages;
    const char* status;  // the write's answer
};

void PrintTo(const HeldBeforeWrite& h, std::ostream* out) { *out << h.unreadPages << " pages"; }

class AnswerWrites : public AnswerFairParts, public ::testing::WithParamInterface<HeldBeforeWrite> {};

// An address near or at its share (20 pages) writes: the write is refused before it runs, or it
// runs and its answer (past the share) is sent. Its effect and its answer agree.
TEST_P(AnswerWrites, AWriteIsRefusedBeforeItRunsOrAnsweredWithItsResult) {
    const HeldBeforeWrite held = GetParam();
    const std::string from = lanAddress(0);
    for (int i = 0; i < held.unreadPages; ++i) ASSERT_EQ(askUnread(from), "HTTP/1.1 200") << "page " << i;

    RawPeer writer(server_->port(), from.c_str());
    writer.send("POST /write HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    const std::string got = writer.readToEnd();
    const std::string status = got.substr(0, 12);
    EXPECT_EQ(status == "HTTP/1.1 200", writes_ == 1) << status << " after " << writes_ << " writes";
    EXPECT_EQ(status == "HTTP/1.1 503", writes_ == 0) << status << " after " << writes_ << " writes";
    EXPECT_EQ(status, held.status);
    if (status == "HTTP/1.1 200") {
        EXPECT_TRUE(got.ends_with(std::string(kSmallPage + 1, 's')));
    }
    if (status == "HTTP/1.1 503") {
        EXPECT_NE(got.find("\r\nRetry-After: 2\r\n"), std::string::npos) << got;
    }
}

INSTANTIATE_TEST_SUITE_P(Held, AnswerWrites,
                         ::testing::Values(HeldBeforeWrite{19, "HTTP/1.1 200"}, HeldBeforeWrite{20, "HTTP/1.1 503"}),
                         [](const auto& info) { return std::to_string(info.param.unreadPages) + "Pages"; });

}  // namespace
