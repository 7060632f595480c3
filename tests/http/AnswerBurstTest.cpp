// Bursts of requests whose answers are never read, sent at once by addresses holding nothing: the
// answers of a burst's first handlers count before its later requests are admitted, so one
// address stops at its share, and many addresses bursting together leave the network below the
// line past which nobody is answered: another address and the machine are answered meanwhile.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "RawPeer.h"
#include "RunningServer.h"

namespace {

using httptest::RawPeer;

constexpr std::size_t kBurstPage = 256 << 10;  // more than the server's send buffer takes in
constexpr std::size_t kBurstShare = 8 * kBurstPage;
constexpr std::size_t kBurstBudget = 8 * kBurstShare;

struct Burst {
    int addresses;
    int requestsPerAddress;
};

void PrintTo(const Burst& b, std::ostream* out) { *out << b.addresses << " addresses x " << b.requestsPerAddress; }

class AnswerBursts : public ::testing::TestWithParam<Burst> {
protected:
    void SetUp() override {
        // Slow enough that a burst's requests are all in handlers before the first one ends.
        router_.handle("GET", "/page", [](http::Context& c) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            c.res.text(200, "text/plain", std::string(kBurstPage, 'p'));
        });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.answerBudgetBytes = kBurstBudget;
        options.answerBudgetPerPeer = kBurstShare;
        options.workerThreads = 32;  // room for a whole burst to run at once
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // The status line of the answer on an unread connection (its head alone is read).
    static std::string statusOf(RawPeer& peer) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string head;
        while (head.empty() && std::chrono::steady_clock::now() < deadline) head = peer.readHead();
        return head.substr(0, 12);
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
};

TEST_P(AnswerBursts, ABurstCountsItsAnswersAsItIsServedAndLeavesOthersAnswered) {
    const Burst burst = GetParam();
    std::vector<std::unique_ptr<RawPeer>> unread;
    for (int a = 0; a < burst.addresses; ++a) {
        const std::string from = "127.0.3." + std::to_string(1 + a);
        for (int i = 0; i < burst.requestsPerAddress; ++i) {
            unread.push_back(std::make_unique<RawPeer>(server_->port(), from.c_str(), 4096));
            ASSERT_TRUE(unread.back()->connected());
            unread.back()->send("GET /page HTTP/1.1\r\nHost: x\r\n\r\n");
        }
    }
    std::vector<int> answered(burst.addresses, 0);
    int refused = 0;
    for (std::size_t i = 0; i < unread.size(); ++i) {
        const std::string status = statusOf(*unread[i]);
        answered[i / burst.requestsPerAddress] += status == "HTTP/1.1 200";
        refused += status == "HTTP/1.1 503";
    }
    int total = 0;
    for (int a = 0; a < burst.addresses; ++a) {
        // The answers fit the share exactly: no address passes it.
        EXPECT_LE(answered[a] * kBurstPage, kBurstShare) << "address " << a;
        total += answered[a];
    }
    EXPECT_EQ(total + refused, burst.addresses * burst.requestsPerAddress);
    EXPECT_LT(total * kBurstPage, 2 * kBurstBudget) << "the network reached the line past which nobody is answered";

    // Another address, and the machine itself, are answered in full.
    for (const char* from : {"127.0.4.1", "127.0.4.1", "127.0.0.1"}) {
        RawPeer peer(server_->port(), from);
        peer.send("GET /page HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const std::string got = peer.readToEnd();
        EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << from;
        EXPECT_TRUE(got.ends_with("\r\n\r\n" + std::string(kBurstPage, 'p'))) << from;
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnswerBursts, ::testing::Values(Burst{1, 24}, Burst{17, 8}),
                         [](const auto& info) {
                             return std::to_string(info.param.addresses) + "x" +
                                    std::to_string(info.param.requestsPerAddress);
                         });

}  // namespace
