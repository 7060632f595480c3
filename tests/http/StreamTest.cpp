// Streamed answers: chunked delivery, cancellation when the client leaves, and many open
// streams beside the API.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using namespace std::chrono_literals;
using http::Context;

// Gives its chunks, then blocks (like a transcode waiting on its child) until cancelled.
class BlockingSource : public http::StreamSource {
public:
    // endAfterChunks chooses how the source ends: true reports the end of the stream after the
    // last chunk, false blocks in read() until cancel() is called.
    explicit BlockingSource(std::vector<std::string> chunks, bool endAfterChunks = false)
        : chunks_(std::move(chunks)), endAfterChunks_(endAfterChunks) {}

    std::size_t read(char* buf, std::size_t size) override {
        std::unique_lock lock(mutex_);
        if (next_ < chunks_.size()) {
            // Each call hands out one chunk and moves on, so a chunk must fit into the caller's
            // buffer. It must not be empty either, since a count of 0 means the end.
            const std::string& c = chunks_[next_++];
            std::size_t n = std::min(size, c.size());
            std::copy_n(c.data(), n, buf);
            return n;
        }
        if (endAfterChunks_) return 0;
        // Set under the lock before waiting, so a test that sees blocked_ knows that read() has no
        // more data to give and is about to wait or already waiting.
        blocked_ = true;
        changed_.notify_all();
        // Waiting releases the mutex, which lets cancel() and the test's own waits in. If cancel()
        // came first, the condition already holds and read() returns at once.
        changed_.wait(lock, [&] { return cancelled_; });
        return 0;
    }
    void cancel() override {
        std::lock_guard lock(mutex_);
        // Counted as well as flagged, so that tests can tell one cancellation from several.
        ++cancelCalls_;
        cancelled_ = true;
        changed_.notify_all();
    }
    bool waitBlocked(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        // Gives false if the limit passes first, so a source that never blocks fails the test
        // instead of hanging it.
        return changed_.wait_for(lock, limit, [&] { return blocked_; });
    }
    bool waitCancelled(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return cancelled_; });
    }
    int cancelCalls() {
        std::lock_guard lock(mutex_);
        return cancelCalls_;
    }

private:
    std::mutex mutex_;
    // Shared by waits for blocked_ and waits for cancelled_, so changes are announced with
    // notify_all: notify_one might wake a thread waiting for the other flag.
    std::condition_variable changed_;
    std::vector<std::string> chunks_;
    std::size_t next_ = 0;
    bool endAfterChunks_;
    bool blocked_ = false, cancelled_ = false;
    int cancelCalls_ = 0;
};

class ThrowingSource : public http::StreamSource {
public:
    std::size_t read(char* buf, std::size_t size) override {
        // One byte goes out before the failure, so the source breaks in the middle of a stream and
        // not at its first read.
        if (first_) {
            first_ = false;
            buf[0] = 'x';
            return 1;
        }
        throw std::runtime_error("child process died");
    }
    // Nothing to do, because read() here does not block.
    void cancel() override {}

private:
    bool first_ = true;
};

class StreamServer : public ::testing::Test {
protected:
    // Called by each test instead of SetUp, because the number of workers differs. Routes are
    // registered before the server starts to serve them.
    void start(std::size_t workers) {
        router_.handle("GET", "/stream", [this](Context& c) {
            auto source = std::make_shared<BlockingSource>(std::vector<std::string>{"first-chunk"});
            {
                // Handlers run on the server's threads while the test looks into sources_, so both
                // sides take the mutex.
                std::lock_guard lock(mutex_);
                // Stored before sendStream, so a client that has read the head can rely on
                // source() finding it. The shared pointer keeps the source alive for checks after
                // the server has dropped its own.
                sources_.push_back(source);
            }
            c.res.sendStream(200, "video/mp4", source);
        });
        router_.handle("HEAD", "/stream", [this](Context& c) {
            auto source = std::make_shared<BlockingSource>(std::vector<std::string>{"never read"});
            {
                std::lock_guard lock(mutex_);
                sources_.push_back(source);
            }
            c.res.sendStream(200, "video/mp4", source);
        });
        router_.handle("GET", "/finite", [](Context& c) {
            c.res.sendStream(206, "video/mp4", std::make_shared<BlockingSource>(std::vector<std::string>{"a", "bb", "ccc"}, true));
        });
        router_.handle("GET", "/broken", [](Context& c) { c.res.sendStream(200, "video/mp4", std::make_shared<ThrowingSource>()); });
        router_.handle("GET", "/api/ping", [](Context& c) { c.res.text(200, "text/plain", "pong"); });
        http::ServerOptions options = httptest::RunningServer::quiet();
        options.workerThreads = workers;
        server_ = std::make_unique<httptest::RunningServer>(router_, options);
    }
    std::shared_ptr<BlockingSource> source(std::size_t i) {
        std::lock_guard lock(mutex_);
        // Null when no handler has stored that many sources yet. The index follows the order in
        // which handlers ran.
        return i < sources_.size() ? sources_[i] : nullptr;
    }
    std::size_t sourceCount() {
        std::lock_guard lock(mutex_);
        return sources_.size();
    }

    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<BlockingSource>> sources_;
};

TEST_F(StreamServer, ClientDisconnectCancelsTheSourceAtOnce) {
    start(2);
    testsupport::HttpClient client(server_->port());
    client.send("GET", "/stream");
    auto head = client.readHead();
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(head.header("Content-Type"), "video/mp4");
    EXPECT_NE(client.readSome().find("first-chunk"), std::string::npos);
    // With the source stuck in read() there is nothing left to write, so the server has to notice
    // the departure by itself and not through a failed send.
    ASSERT_TRUE(source(0)->waitBlocked(5s));

    client.close();
    EXPECT_TRUE(source(0)->waitCancelled(2s));
    EXPECT_EQ(source(0)->cancelCalls(), 1);
}

TEST_F(StreamServer, FiniteStreamEndsCleanlyAndKeepsTheConnection) {
    start(2);
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    auto res = client.request("GET", "/finite");
    EXPECT_EQ(res.status, 206);
    // The three chunks arrive joined, without their framing: "a" + "bb" + "ccc".
    EXPECT_EQ(res.body, "abbccc");
    EXPECT_TRUE(client.connected());
    // A second answer on the same connection works only if the stream's end was marked properly.
    EXPECT_EQ(client.request("GET", "/api/ping").body, "pong");
}

TEST_F(StreamServer, Http10ClientGetsTheStreamUnframedUntilClose) {
    start(2);
    testsupport::HttpClient client(server_->port());
    // Sent as raw text to choose the version. HTTP/1.0 has no chunked encoding, so closing the
    // connection is what marks the end of the body.
    client.sendRaw("GET /finite HTTP/1.0\r\n\r\n");
    auto res = client.readResponse();
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.header("Transfer-Encoding"), "");
    EXPECT_EQ(res.header("Connection"), "close");
    EXPECT_EQ(res.body, "abbccc");
}

TEST_F(StreamServer, FailingSourceCutsTheAnswerButNotTheServer) {
    start(2);
    testsupport::HttpClient client(server_->port());
    EXPECT_THROW(client.request("GET", "/broken"), std::runtime_error);  // the body never ends properly
    // A fresh connection shows that the exception ended one answer and not the process or the
    // worker pool.
    testsupport::HttpClient other(server_->port());
    EXPECT_EQ(other.request("GET", "/api/ping").body, "pong");
}

TEST_F(StreamServer, HeadOfAStreamSendsNoBodyAndCancelsTheSource) {
    start(2);
    testsupport::HttpClient client(server_->port());
    auto res = client.request("HEAD", "/stream");
    EXPECT_EQ(res.status, 200);
    // Stops the test if no source was stored, since the next line dereferences source(0).
    ASSERT_EQ(sourceCount(), 1u);
    // The source is cancelled although no one reads it; otherwise whatever stands behind it would
    // stay open after a HEAD.
    EXPECT_TRUE(source(0)->waitCancelled(2s));
}

TEST_F(StreamServer, ManyBlockedStreamsDoNotStarveTheApi) {
    start(4);  // far fewer workers than open streams
    constexpr int kStreams = 40;
    std::vector<std::unique_ptr<testsupport::HttpClient>> viewers;
    for (int i = 0; i < kStreams; ++i) {
        viewers.push_back(std::make_unique<testsupport::HttpClient>(server_->port()));
        viewers.back()->send("GET", "/stream");
        // Having the head means that this viewer's handler has stored its source, so source(i) is
        // not null below.
        ASSERT_EQ(viewers.back()->readHead().status, 200);
    }
    // All 40 sources are blocked at the same time with 4 workers, which is possible only if a
    // blocked read does not occupy a worker.
    for (int i = 0; i < kStreams; ++i) ASSERT_TRUE(source(i)->waitBlocked(5s)) << i;

    testsupport::HttpClient api(server_->port());
    // A starved request then fails after 3 s instead of hanging the test.
    api.setTimeout(3s);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(api.request("GET", "/api/ping").body, "pong");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    EXPECT_TRUE(server_->stop(2s));  // shutdown ends the streams
    // Stopping the server must cancel each source once, even though its connection is closed as
    // well.
    for (int i = 0; i < kStreams; ++i) EXPECT_EQ(source(i)->cancelCalls(), 1) << i;
}

}  // namespace
