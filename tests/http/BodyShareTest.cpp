// The body budget shared by several LAN addresses: addresses that hold large bodies, as many as
// the server lets them, leave small bodies of another address and the machine's own large body
// room to be read.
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
constexpr std::size_t kHeld = 128 * kKiB;     // what each large body brings before it stalls

std::string post(std::size_t announced, std::size_t sent) {
    return "POST /json HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + std::to_string(announced) +
           "\r\n\r\n" + std::string(sent, 'b');
}

class BodyShare : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        router_.handle("POST", "/json", [](http::Context& c) {
            c.res.text(200, "text/plain", std::to_string(c.req.body.size()));
        });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.bodyBudgetBytes = kBudget;
        options.maxBodyBytes = kBudget;
        options.timeouts.bodyMinRate = 0;  // stalled bodies stay for the length of the test
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // Each of `addresses` LAN addresses sends large bodies that stall after kHeld bytes, one
    // after another, until it has asked for more than its share; each body is read (held, or
    // refused) before the next is sent, so the budget ends as full as large bodies may make it.
    void holdLargeBodies(int addresses) {
        for (int a = 0; a < addresses; ++a) {
            const std::string from = "127.0.0.1" + std::to_string(a);  // 127.0.0.10, 127.0.0.11 …
            for (std::size_t asked = 0; asked <= kBudget / 2; asked += kHeld) {
                holders_.push_back(std::make_unique<RawPeer>(server_->port(), from.c_str()));
                ASSERT_TRUE(holders_.back()->connected());
                holders_.back()->send(post(2 * kHeld, kHeld));
                ASSERT_TRUE(holders_.back()->waitUntilServerReadAll(milliseconds(10'000))) << "from " << from;
            }
        }
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    std::vector<std::unique_ptr<RawPeer>> holders_;
};

TEST_P(BodyShare, SmallBodiesAndTheMachinesLargeBodyAreReadBesideLargeBodiesOfSeveralAddresses) {
    holdLargeBodies(GetParam());
    const struct {
        const char* from;
        std::size_t size;
    } cases[] = {
        {"127.0.0.5", 4 * kKiB},  // a catalogue query or a login from another LAN address
        {"127.0.0.5", 2 * kKiB},
        {"127.0.0.1", kBudget},   // the machine saves a body as large as the route takes
    };
    for (const auto& c : cases) {
        RawPeer peer(server_->port(), c.from);
        peer.send(post(c.size, c.size));
        const std::string got = peer.readToEnd();
        EXPECT_EQ(got.substr(0, 12), "HTTP/1.1 200") << c.size << " bytes from " << c.from;
        EXPECT_TRUE(got.ends_with("\r\n\r\n" + std::to_string(c.size))) << c.size << " bytes from " << c.from;
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, BodyShare, ::testing::Values(2, 4),
                         [](const auto& info) { return std::to_string(info.param) + "Addresses"; });

}  // namespace
