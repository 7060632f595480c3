// A route that can answer on the connection's own thread does so without a worker; when it
// declines, its handler runs on a worker as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;
using namespace std::chrono_literals;

// Answers when asked to, throws when asked to, and otherwise leaves the request to the handler.
bool answerIfAsked(Context& c) {
    const auto ask = c.req.query("answer");
    if (!ask) return false;
    if (*ask == "throw") throw std::runtime_error("the quick answer failed");
    c.res.text(200, "text/plain", "answered at once");
    return true;
}

// Lets the held handler go, once.
struct Release {
    std::promise<void> promise;
    bool given = false;
    void give() {
        if (!std::exchange(given, true)) promise.set_value();
    }
};

TEST(AnswerWithoutWorker, AnswersWhileEveryWorkerIsBusyAndDeclinedRequestsWaitForOne) {
    std::promise<void> holding;
    Release release;
    std::shared_future<void> released = release.promise.get_future().share();
    http::Router router;
    router.handle("GET", "/hold", [&](Context& c) {
        holding.set_value();
        released.wait();
        c.res.text(200, "text/plain", "held");
    });
    router.handle("GET", "/quick", [](Context& c) { c.res.text(200, "text/plain", "from a worker"); },
                  http::RouteOptions::quickFirst(answerIfAsked));
    auto& guarded = router.group("/guarded");
    guarded.use([](Context& c) { c.res.setHeader("X-Checked", "yes"); });
    guarded.get("/quick", [](Context& c) { c.res.text(200, "text/plain", "from a worker"); },
                http::RouteOptions::quickFirst(answerIfAsked));
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.workerThreads = 1;
    httptest::RunningServer server(router, options);
    // at the latest when the test ends, so that the server can stop
    struct GiveAtEnd {
        Release& r;
        ~GiveAtEnd() { r.give(); }
    } giveAtEnd{release};

    // The only worker is held by this request until the end of the test.
    testsupport::HttpClient holder(server.port());
    holder.send("GET", "/hold");
    holding.get_future().wait();

    testsupport::HttpClient client(server.port());
    client.setKeepAlive(true);
    auto quick = client.request("GET", "/quick?answer=yes");
    EXPECT_EQ(quick.status, 200);
    EXPECT_EQ(quick.body, "answered at once");
    auto head = client.request("HEAD", "/quick?answer=yes");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Content-Length"), "16");
    EXPECT_EQ(head.body, "");
    auto failed = client.request("GET", "/quick?answer=throw");
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "");
    EXPECT_EQ(client.request("GET", "/quick?answer=yes").body, "answered at once");  // same connection

    // Declined, or behind middleware: these need the worker, and get it once it is free.
    testsupport::HttpClient declined(server.port()), guardedClient(server.port());
    declined.send("GET", "/quick");
    guardedClient.send("GET", "/guarded/quick?answer=yes");
    release.give();
    EXPECT_EQ(holder.readResponse().body, "held");
    auto fromWorker = declined.readResponse();
    EXPECT_EQ(fromWorker.status, 200);
    EXPECT_EQ(fromWorker.body, "from a worker");
    auto checked = guardedClient.readResponse();
    EXPECT_EQ(checked.body, "from a worker");
    EXPECT_EQ(checked.header("X-Checked"), "yes");
}

}  // namespace
