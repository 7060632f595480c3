// Request reading: query strings, cookies, headers, bodies and their limits, keep-alive.
#include <gtest/gtest.h>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;

// Checks how requests are read, first on a hand-filled Request and then over real connections. The
// fixture starts a server for each test; its POST route joins method, query, cookie, header, peer
// and body with "|", so one comparison shows what the handler saw, and its GET route returns the
// target undecoded. In that echo a missing query value or cookie appears as "-", a missing header
// as nothing. The size tests depend on the fixture's body limit of 1000 bytes.
TEST(Request, QueryValuesAreDecodedWithPlusAsBlank) {
    http::Request req;
    // A plain "+" becomes a blank while "%2B" becomes a real "+", so "a+b%2B.mp4" reads as "a
    // b+.mp4". A bad pair is dropped alone; the pairs after it are still found.
    req.rawQuery = "a=1&b=x+y&c=%E4%B8%AD&a=2&d&e=&bad=%zz&semi=1;2&path=D%3A%2Fmedia%2Fa+b%2B.mp4";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a", "1"},  // the first of repeated keys
        {"b", "x y"},
        {"c", "\xE4\xB8\xAD"},
        {"d", ""},
        {"e", ""},
        {"bad", std::nullopt},   // a malformed escape drops the pair
        {"semi", std::nullopt},  // so does a ";"
        {"path", "D:/media/a b+.mp4"},
        {"missing", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(req.query(name), expected);
    }
}

TEST(Request, CookiesAndHeaders) {
    http::Request req;
    req.headers.emplace("Cookie", "adminToken=eyJhbGci.eyJzdWIi.c2ln; other=\"quoted\"; spaced=a%20b; flag");
    // Header names compare without regard to case and repeats are kept side by side, so cookie
    // lookup has to go through every Cookie header, not just the first.
    req.headers.emplace("cookie", "late=1");
    req.headers.emplace("X-Custom-Thing", "v1");
    req.headers.emplace("x-custom-thing", "v2");
    EXPECT_EQ(req.cookie("adminToken"), "eyJhbGci.eyJzdWIi.c2ln");
    EXPECT_EQ(req.cookie("other"), "quoted");
    EXPECT_EQ(req.cookie("spaced"), "a b");
    EXPECT_EQ(req.cookie("flag"), "");
    EXPECT_EQ(req.cookie("late"), "1");  // from a second Cookie header
    EXPECT_EQ(req.cookie("admintoken"), std::nullopt);  // names are case-sensitive
    EXPECT_EQ(req.header("X-CUSTOM-THING"), "v1");
    EXPECT_EQ(req.headers.count("x-custom-thing"), 2u);
    // An absent header gives an empty string, unlike query and cookie, which give nullopt and so
    // can tell absent from empty.
    EXPECT_EQ(req.header("absent"), "");
}

class EchoServer : public ::testing::Test {
protected:
    void SetUp() override {
        router_.handle("POST", "/echo", [](Context& c) {
            c.res.text(200, "text/plain", c.req.method + "|" + c.req.query("q").value_or("-") + "|" +
                                              c.req.cookie("session").value_or("-") + "|" +
                                              c.req.header("x-token") + "|" + c.req.peerAddress + "|" + c.req.body);
        });
        router_.handle("GET", "/echo", [](Context& c) { c.res.text(200, "text/plain", c.req.target); });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.maxBodyBytes = 1000;
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // Declared before server_, so the routes are still there while the server is being destroyed.
    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
};

TEST_F(EchoServer, PassesQueryCookieHeaderPeerAndBody) {
    testsupport::HttpClient client(server_->port());
    // "%26" is decoded after the query is split, so it yields an "&" inside the value and does not
    // start a new pair.
    auto res = client.request("POST", "/echo?q=a+b%26c", "payload",
                              {{"Cookie", "session=s1"}, {"X-TOKEN", "t"}, {"Content-Type", "text/plain"}});
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "POST|a b&c|s1|t|127.0.0.1|payload");
}

TEST_F(EchoServer, KeepsTheConnectionAliveBetweenRequests) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    for (int i = 0; i < 3; ++i) {
        auto res = client.request("GET", "/echo?n=" + std::to_string(i));
        EXPECT_EQ(res.body, "/echo?n=" + std::to_string(i));
        EXPECT_TRUE(client.connected());
    }
}

TEST_F(EchoServer, BodiesOverTheLimitAre413AndCloseTheConnection) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    auto fits = client.request("POST", "/echo", std::string(1000, 'x'));
    EXPECT_EQ(fits.status, 200);
    // One byte more than the request that was accepted: the limit itself is still allowed.
    auto tooBig = client.request("POST", "/echo", std::string(1001, 'x'));
    EXPECT_EQ(tooBig.status, 413);
    // On a connection left open, unread body bytes would be taken for the start of the next
    // request.
    EXPECT_FALSE(client.connected());

    // A chunked body has no announced length: it is cut off once it passes the limit.
    std::string chunked;
    // Chunk sizes are hexadecimal: 64 is 100 bytes. Ten chunks reach exactly 1000, and the
    // eleventh passes the limit.
    for (int i = 0; i < 11; ++i) chunked += "64\r\n" + std::string(100, 'y') + "\r\n";
    chunked += "0\r\n\r\n";
    auto res = client.request("POST", "/echo", chunked, {{"Transfer-Encoding", "chunked"}});
    EXPECT_EQ(res.status, 413);
}

TEST_F(EchoServer, AnswersExpectContinueAndReadsTheBody) {
    testsupport::HttpClient client(server_->port());
    auto res = client.request("POST", "/echo", "after-continue", {{"Expect", "100-continue"}});
    EXPECT_EQ(res.status, 200);
    EXPECT_NE(res.body.find("after-continue"), std::string::npos);
}

TEST_F(EchoServer, OversizedHeadersAre431) {
    testsupport::HttpClient client(server_->port());
    EXPECT_EQ(client.request("GET", "/echo", "", {{"X-Big", std::string(300 * 1024, 'h')}}).status, 431);
}

TEST_F(EchoServer, MalformedRequestsAre400) {
    // In order: no valid request line, a target without a leading slash, a header line without a
    // colon, and a malformed escape in the path. The last is an error here, whereas in a query it
    // only drops its pair.
    for (const char* raw : {"GARBAGE\r\n\r\n", "GET no-slash HTTP/1.1\r\nHost: x\r\n\r\n",
                            "GET /echo HTTP/1.1\r\nBad Header\r\n\r\n", "GET /bad%zz HTTP/1.1\r\n\r\n"}) {
        SCOPED_TRACE(raw);
        // A new connection for each case, so nothing left over from one broken request affects the
        // next.
        testsupport::HttpClient client(server_->port());
        client.sendRaw(raw);
        EXPECT_EQ(client.readResponse().status, 400);
    }
}

}  // namespace
