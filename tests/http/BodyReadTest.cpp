// Request bodies read whole and no further: a body of known length (read straight from the
// socket in large pieces) and a chunked one (through the parser) each end where they end, so
// the requests pipelined behind them are answered as sent.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;

std::string randomText(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>('a' + gen() % 26);
    return s;
}

std::string digest(const std::string& body) {
    return std::to_string(body.size()) + ":" + std::to_string(std::hash<std::string>{}(body));
}

TEST(BodyRead, EachBodyEndsWhereItsFramingSaysAndPipelinedRequestsFollow) {
    http::Router router;
    // A short answer, so that the answers never fill the socket while the client still sends.
    router.handle("POST", "/echo", [](Context& c) { c.res.text(200, "text/plain", digest(c.req.body)); });
    router.handle("GET", "/ping", [](Context& c) { c.res.text(200, "text/plain", "pong"); });
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.maxBodyBytes = 4 << 20;
    httptest::RunningServer server(router, options);

    // Bodies below, at and well above one read of the server, and a chunked one.
    const std::string small = "tiny", big = randomText(1 << 20, 1), bigger = randomText((3 << 20) + 17, 2);
    std::string pipelined;
    for (const std::string* body : {&small, &big, &bigger})
        pipelined += "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body->size()) + "\r\n\r\n" + *body;
    pipelined += "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n";
    pipelined += "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n";

    testsupport::HttpClient client(server.port());
    client.setKeepAlive(true);
    client.sendRaw(pipelined);
    for (const std::string& expected : {digest(small), digest(big), digest(bigger), digest("abcde"), std::string("pong")}) {
        auto res = client.readResponse();
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, expected);
    }
}

}  // namespace
