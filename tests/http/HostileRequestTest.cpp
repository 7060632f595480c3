// Requests meant to hurt the server: over-long heads and trailers, bodies over their route's
// limit, uploads where none belong, bodies beyond the shared budget. Each is refused with an
// answer, without reading what the route would not take, and the server goes on serving.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;
using http::RouteOptions;

// Each line in `extra` must bring its own CRLF, because the CRLF added here is the empty line that
// ends the head. Callers append body bytes after the result.
std::string head(const std::string& method, const std::string& target, const std::string& extra) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// The limits are set close together so that a few bytes decide each case: 1000 bytes by default,
// 4000 for /photo, 10000 for the uploads, and 4500 for the bodies held at once.
class HostileRequests : public ::testing::Test {
protected:
    void SetUp() override {
        router_.handle("GET", "/ok", [](Context& c) { c.res.text(200, "text/plain", "ok"); });
        router_.handle("POST", "/json", [this](Context& c) {
            // Only /json counts, so a zero in `handled_` proves nothing about the other routes.
            ++handled_;
            c.res.text(200, "text/plain", std::to_string(c.req.body.size()));
        });
        router_.handle("POST", "/photo", [](Context& c) { c.res.text(200, "text/plain", std::to_string(c.req.body.size())); },
                       RouteOptions::body(4000));
        router_.handle("POST", "/upload", [](Context& c) {
            c.res.text(200, "text/plain", std::to_string(c.req.formParts.size()) + ":" + c.req.formError);
        }, RouteOptions::uploads(10000));
        auto& guarded = router_.group("/admin");
        guarded.use([](Context& c) {
            if (c.req.header("X-Key") != "open") {
                c.res.text(401, "text/plain", "who are you");
                // Ends the chain here, so the upload handler behind this check does not run and
                // the 401 stands.
                c.abort();
            }
        });
        guarded.post("/upload", [](Context& c) { c.res.text(200, "text/plain", std::to_string(c.req.formParts.size())); },
                     RouteOptions::uploads(10000));
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.maxBodyBytes = 1000;
        // Must stay above the 4000 bytes /photo takes, and low enough that four bodies of 990
        // bytes leave less than 600.
        options.bodyBudgetBytes = 4500;
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }

    // Sends only `raw` (a head, maybe with part of a body) and reads the answer, which must come
    // although the body announced in the head never arrives.
    testsupport::HttpResponse answerTo(const std::string& raw) {
        testsupport::HttpClient client(server_->port());
        // Bounds the wait, so a server that held out for the rest of the body would fail the test
        // instead of hanging it.
        client.setTimeout(std::chrono::seconds(5));
        client.sendRaw(raw);
        return client.readResponse();
    }

    void expectStillServing() {
        // A new connection, since the one a case used may have been closed with its refusal.
        testsupport::HttpClient client(server_->port());
        EXPECT_EQ(client.request("GET", "/ok").body, "ok");
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    // Atomic because handlers run on the server's threads while the test reads the count on its
    // own.
    std::atomic<int> handled_{0};
};

TEST_F(HostileRequests, OverLongFieldsAndTrailersAreRefusedAndTheServerGoesOn) {
    const std::string huge(66000, 'a');
    // The chunk of 3 bytes and the closing zero chunk complete the body, so whatever a case
    // appends is read as the trailer.
    const std::string chunkedStart = head("POST", "/json", "Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\n";
    const struct {
        const char* what;
        std::string raw;
        int status;
    } cases[] = {
        {"field value", head("GET", "/ok", "X-A: " + huge + "\r\n"), 431},
        {"field name", head("GET", "/ok", huge + ": 1\r\n"), 431},
        {"many fields", head("GET", "/ok", [] {
             // No single field is long here; together the 5000 come to 98890 bytes, more than the
             // one huge field of the other cases.
             std::string fields;
             for (int i = 0; i < 5000; ++i) fields += "X-" + std::to_string(i) + ": 0123456789\r\n";
             return fields;
         }()), 431},
        {"trailer", chunkedStart + "X-T: " + huge + "\r\n\r\n", 431},
        {"malformed chunk", head("POST", "/json", "Transfer-Encoding: chunked\r\n") + "zz\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(answerTo(c.raw).status, c.status);
        expectStillServing();
    }
    // The trailer case delivered its whole body, so this also shows that the handler does not
    // start before the trailer has been accepted.
    EXPECT_EQ(handled_, 0);
}

TEST_F(HostileRequests, AShortTrailerIsReadAndDropped) {
    auto res = answerTo(head("POST", "/json", "Transfer-Encoding: chunked\r\n") + "3\r\nabc\r\n0\r\nX-T: 1\r\n\r\n");
    EXPECT_EQ(res.status, 200);
    // Only the chunk's data counts towards the body: "abc" gives 3, and the trailer line adds
    // nothing.
    EXPECT_EQ(res.body, "3");
}

TEST_F(HostileRequests, BodiesAreRefusedUnreadByTheirRoute) {
    const std::string multipart = "Content-Type: multipart/form-data; boundary=xyz\r\n";
    // Lengths one over a limit (1001, 4001, 10001) pin the boundary. The others isolate one
    // reason: 500 bytes of multipart would fit /json, so only the type can refuse them, and 5000
    // fit the upload route, so only the missing key can. The chunked case announces no length at
    // all.
    const struct {
        const char* what;
        std::string raw;
        int status;
    } cases[] = {
        {"json over the default limit", head("POST", "/json", "Content-Length: 1001\r\n"), 413},
        {"json over the route's own limit", head("POST", "/photo", "Content-Length: 4001\r\n"), 413},
        {"100 MB announced", head("POST", "/json", "Content-Length: 100000000\r\n"), 413},
        {"multipart on a json route", head("POST", "/json", multipart + "Content-Length: 500\r\n"), 415},
        {"multipart on no route", head("POST", "/nothing/here", multipart + "Content-Length: 500000000\r\n"), 415},
        {"upload over its cap", head("POST", "/upload", multipart + "Content-Length: 10001\r\n"), 413},
        {"upload without access", head("POST", "/admin/upload", multipart + "Content-Length: 5000\r\n"), 401},
        {"chunked multipart on a json route", head("POST", "/json", multipart + "Transfer-Encoding: chunked\r\n"), 415},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = answerTo(c.raw);
        EXPECT_EQ(res.status, c.status);
        // The announced body was not read, so on a connection kept open its bytes could be
        // mistaken for the next request.
        EXPECT_EQ(res.header("Connection"), "close");
    }
    EXPECT_EQ(handled_, 0);
    expectStillServing();
}

TEST_F(HostileRequests, ExpectContinueIsAnsweredOnlyForAnAdmittedBody) {
    testsupport::HttpClient client(server_->port());
    // 99 bytes are well within the upload limit and X-Key is missing, so the refusal can only come
    // from the group's check.
    client.sendRaw(head("POST", "/admin/upload",
                        "Expect: 100-continue\r\nContent-Type: multipart/form-data; boundary=b\r\nContent-Length: 99\r\n"));
    auto res = client.readResponse();
    EXPECT_EQ(res.status, 401);  // no "100 Continue" first: the client never sends its body
}

TEST_F(HostileRequests, RoutesTakeWhatTheyDeclare) {
    testsupport::HttpClient client(server_->port());
    // Exactly at the route's limit and four times the default, so the route's own figure replaces
    // `maxBodyBytes`.
    EXPECT_EQ(client.request("POST", "/photo", std::string(4000, 'p')).body, "4000");
    testsupport::MultipartBody form;
    // The file alone is larger than the default limit and the whole 4500-byte body budget, yet
    // both upload routes take it.
    form.file("f", "a.bin", std::string(5000, 'z'));
    // One part, then an empty `formError` after the colon.
    EXPECT_EQ(client.request("POST", "/upload", form.body(), {{"Content-Type", form.contentType()}}).body, "1:");
    EXPECT_EQ(client.request("POST", "/admin/upload", form.body(), {{"Content-Type", form.contentType()}, {"X-Key", "open"}}).body,
              "1");
}

TEST_F(HostileRequests, BodiesHeldInMemoryShareOneBudget) {
    // Four unfinished 1000-byte bodies that brought 990 bytes each hold 3960 bytes of the
    // 4500-byte budget; a 600-byte body is refused once its bytes outrun what is left, and served
    // again once one of them ends.
    std::vector<std::unique_ptr<testsupport::HttpClient>> holders;
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<testsupport::HttpClient>(server_->port()));
        // Each body stays 10 bytes short, so its request cannot finish and its bytes stay held.
        holders.back()->sendRaw(head("POST", "/json", "Content-Length: 1000\r\n") + std::string(990, 'h'));
    }
    // Without this pause the 600-byte body could arrive before the 3960 bytes are counted, and be
    // served.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::string sixHundred = head("POST", "/json", "Content-Length: 600\r\n") + std::string(600, 'y');
    // 4500 - 3960 leaves 540 bytes, 60 too few.
    EXPECT_EQ(answerTo(sixHundred).status, 503);
    // The missing 10 bytes still fit (3970 of 4500), so a body already under way can finish while
    // a new one is refused.
    holders.back()->sendRaw(std::string(10, 'x'));
    EXPECT_EQ(holders.back()->readResponse().body, "1000");
    holders.pop_back();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // its request has ended
    // Three holders remain with 2970 bytes, which leaves 1530 for the same request.
    EXPECT_EQ(answerTo(sixHundred).body, "600");
}

}  // namespace
