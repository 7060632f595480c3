// The body budget shared by several LAN addresses: addresses that hold large bodies, as many as
// the server lets them, and more addresses holding small bodies leave small bodies of another
// address and the machine's own large body room to be read.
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

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kBudget = 1024 * kKiB;  // one address holds 512 KiB at most

std::string post(std::size_t announced, std::size_t sent) {
    return "POST /json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(announced) +
           "\r\n\r\n" + std::string(sent, 'b');
}

// A server whose LAN body budget is `budget`, with attackers that fill it.
class BodyBudgetAttack {
protected:
    explicit BodyBudgetAttack(std::size_t budget) : budget_(budget) {
        router_.handle("POST", "/json", [](http::Context& c) {
            c.res.text(200, "text/plain", std::to_string(c.req.body.size()));
        });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.bodyBudgetBytes = budget;
        options.maxBodyBytes = budget;
        options.timeouts.bodyMinRate = 0;  // stalled bodies stay for the length of the test
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // Each of `addresses` LAN addresses (from 127.0.0.`first` on) sends bodies announcing
    // `announced` bytes that stall after `sent` bytes, one after another, until it has asked for
    // more than `asks` bytes; each body is read (held, or refused) before the next is sent, so
    // the budget ends as full as such bodies may make it.
    void holdBodies(int first, int addresses, std::size_t announced, std::size_t sent, std::size_t asks) {
        for (int a = first; a < first + addresses; ++a) {
            const std::string from = "127.0.0." + std::to_string(a);
            for (std::size_t asked = 0; asked <= asks; asked += sent) {
                holders_.push_back(std::make_unique<RawPeer>(server_->port(), from.c_str()));
                ASSERT_TRUE(holders_.back()->connected()) << "from " << from;
                holders_.back()->send(post(announced, sent));
                ASSERT_TRUE(holders_.back()->waitUntilServerReadAll(milliseconds(10'000))) << "from " << from;
            }
        }
    }

    // Large bodies from 127.0.0.10 on, each stalling after an eighth of the budget.
    void holdLargeBodies(int addresses) { holdBodies(10, addresses, budget_ / 4, budget_ / 8, budget_ / 2); }

    // Bodies of `size` bytes from the LAN address `from` or the machine are read whole.
    void expectRead(const char* from, std::size_t size) {
        RawPeer peer(server_->port(), from);
        peer.send(post(size, size));
        const std::string got = peer.readToEnd();
        EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << size << " bytes from " << from;
        EXPECT_TRUE(got.ends_with("\r\n\r\n" + std::to_string(size))) << size << " bytes from " << from;
    }

    const std::size_t budget_;
    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    std::vector<std::unique_ptr<RawPeer>> holders_;
};

class BodyShare : public BodyBudgetAttack, public ::testing::TestWithParam<int> {
protected:
    BodyShare() : BodyBudgetAttack(kBudget) {}
};

TEST_P(BodyShare, SmallBodiesAndTheMachinesLargeBodyAreReadBesideLargeBodiesOfSeveralAddresses) {
    holdLargeBodies(GetParam());
    expectRead("127.0.0.5", 4 * kKiB);  // a catalogue query or a login from another LAN address
    expectRead("127.0.0.5", 2 * kKiB);
    expectRead("127.0.0.1", kBudget);   // the machine saves a body as large as the route takes
}

INSTANTIATE_TEST_SUITE_P(Addresses, BodyShare, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Addresses"; });

// Two addresses fill the large bodies' part, then each of several more fills what it can with
// small bodies one byte short of their end, as many as would fill the whole reserve.
class SmallBodyShare : public BodyBudgetAttack, public ::testing::TestWithParam<int> {
protected:
    static constexpr std::size_t kLargerBudget = 16 << 20;  // its reserve of small bodies: 2 MiB
    static constexpr std::size_t kSmall = 64 * kKiB - 1;

    SmallBodyShare() : BodyBudgetAttack(kLargerBudget) {}
};

TEST_P(SmallBodyShare, SmallBodiesOfAnotherAddressAreReadBesideAddressesHoldingSmallBodies) {
    holdLargeBodies(2);
    holdBodies(20, GetParam(), kSmall, kSmall - 1, kLargerBudget / 8);
    expectRead("127.0.0.5", 4 * kKiB);  // a catalogue query, a login
    expectRead("127.0.0.5", 2 * kKiB);
    expectRead("127.0.0.6", kSmall);
}

INSTANTIATE_TEST_SUITE_P(Addresses, SmallBodyShare, ::testing::Values(3, 8),
                         [](const auto& info) { return "TwoLargeAnd" + std::to_string(info.param) + "Small"; });

}  // namespace
