// Fault recovery (a throwing handler answers 500 and the server goes on) and the request log.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "RunningServer.h"
#include "http/RequestLog.h"
#include "support/HttpClient.h"

namespace {

using http::Context;

TEST(Recovery, AThrowingHandlerAnswers500AndTheServerGoesOn) {
    http::Router router;
    router.handle("GET", "/boom", [](Context& c) {
        c.res.text(200, "text/plain", "half-made answer");
        throw std::runtime_error("database went away");
    });
    router.handle("GET", "/odd", [](Context&) { throw 42; });
    router.handle("GET", "/fine", [](Context& c) { c.res.text(200, "text/plain", "fine"); });
    httptest::RunningServer server(router);
    testsupport::HttpClient client(server.port());
    client.setKeepAlive(true);

    testing::internal::CaptureStdout();
    auto boom = client.request("GET", "/boom");
    auto odd = client.request("GET", "/odd");
    auto fine = client.request("GET", "/fine");
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(boom.status, 500);
    EXPECT_EQ(boom.body, "");  // nothing of the broken answer leaks out
    EXPECT_EQ(odd.status, 500);
    EXPECT_EQ(fine.status, 200);  // same connection, still served
    EXPECT_EQ(fine.body, "fine");
    EXPECT_NE(out.find("database went away"), std::string::npos) << out;
    EXPECT_NE(out.find("\"/boom\""), std::string::npos) << out;
}

TEST(RequestLog, OneLinePerRequestWithForwardedClientAddress) {
    http::Router router;
    router.handle("GET", "/api/x", [](Context& c) { c.res.text(201, "text/plain", "ok"); });
    http::ServerOptions options;
    options.logRequests = true;
    httptest::RunningServer server(router, options);
    testsupport::HttpClient client(server.port());

    testing::internal::CaptureStdout();
    client.request("GET", "/api/x?y=1");
    client.request("GET", "/api/x", "", {{"X-Forwarded-For", "203.0.113.9"}});
    client.request("GET", "/missing");
    server.stop();  // a line is written once its answer is out; stopping waits for that
    std::string out = testing::internal::GetCapturedStdout();

    // Each request came on a connection of its own (the client closes after each answer), so
    // their lines may come in any order: each is found by its target.
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    ASSERT_EQ(lines.size(), 3u) << out;
    auto lineOf = [&](const std::string& target) {
        auto it = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find("\"" + target + "\"") != std::string::npos; });
        return it == lines.end() ? std::string() : *it;
    };
    const std::string query = lineOf("/api/x?y=1"), forwarded = lineOf("/api/x"), missing = lineOf("/missing");
    EXPECT_NE(query.find("| 201 |"), std::string::npos) << out;
    EXPECT_NE(query.find("127.0.0.1 | GET"), std::string::npos) << out;
    EXPECT_NE(forwarded.find("203.0.113.9 | GET"), std::string::npos) << out;
    EXPECT_NE(missing.find("| 404 |"), std::string::npos) << out;
}

TEST(RequestLog, ClientAddressTrustsForwardingOnlyFromLocalProxies) {
    struct Case {
        const char* peer;
        const char* forwarded;
        bool trust;
        const char* expected;
    };
    const Case cases[] = {
        {"127.0.0.1", "203.0.113.9", true, "203.0.113.9"},
        {"0.0.0.0", "2001:db8::1", true, "2001:db8::1"},
        {"10.0.0.5", "203.0.113.9", true, "10.0.0.5"},     // an untrusted peer cannot claim another address
        {"127.0.0.1", "203.0.113.9", false, "127.0.0.1"},  // trust switched off
        {"127.0.0.1", "1.1.1.1, 2.2.2.2", true, "2.2.2.2"},  // the nearest untrusted hop
        {"127.0.0.1", "1.1.1.1, 127.0.0.1", true, "1.1.1.1"},
        {"127.0.0.1", "not-an-ip", true, "127.0.0.1"},
        {"127.0.0.1", "", true, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.peer) + " / " + c.forwarded);
        http::Request req;
        req.peerAddress = c.peer;
        if (*c.forwarded) req.headers.emplace("X-Forwarded-For", c.forwarded);
        EXPECT_EQ(http::clientIp(req, c.trust), c.expected);
    }
}

TEST(RequestLog, ClientTextCannotBreakTheLine) {
    http::Request req;
    req.method = "GET";
    req.path = "/a\nforged \"line\"";
    std::string line = http::formatRequestLine(req, 200, std::chrono::microseconds(1500), "127.0.0.1");
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_NE(line.find(R"("/a\x0aforged \"line\"")"), std::string::npos) << line;
    EXPECT_NE(line.find("1.5ms"), std::string::npos) << line;
}

// A streamed answer whose source failed part-way is logged as cut.
TEST(RequestLog, ACutAnswerSaysSo) {
    http::Request req;
    req.method = "GET";
    req.path = "/api/hls_video/e/0/2.ts";
    const auto latency = std::chrono::microseconds(1500);
    EXPECT_TRUE(http::formatRequestLine(req, 200, latency, "127.0.0.1", true).ends_with("\"/api/hls_video/e/0/2.ts\" | cut\n"));
    EXPECT_TRUE(http::formatRequestLine(req, 200, latency, "127.0.0.1").ends_with("\"/api/hls_video/e/0/2.ts\"\n"));
}

}  // namespace
