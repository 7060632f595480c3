// The threads behind the server: the worker pool's hand-over and its declared waits, the buffered
// standard output, and many clients at once on the I/O threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "RawPeer.h"
#include "RunningServer.h"
#include "http/StdoutLog.h"
#include "http/WorkerPool.h"
#include "support/Eventually.h"
#include "support/FunctionJob.h"
#include "support/HttpClient.h"

namespace {

using testsupport::eventually;
using namespace std::chrono_literals;
using http::Context;

// Counts its runs and the threads they ran on; may hold its worker until released.
class CountingJob final : public http::WorkerPool::Job {
public:
    CountingJob(std::atomic<int>& runs, std::mutex& mutex, std::set<std::thread::id>& threads,
                std::shared_future<void> release)
        : runs_(runs), mutex_(mutex), threads_(threads), release_(std::move(release)) {}
    void run() noexcept override {
        release_.wait();
        {
            std::lock_guard lock(mutex_);
            threads_.insert(std::this_thread::get_id());
        }
        ++runs_;
    }

private:
    std::atomic<int>& runs_;
    std::mutex& mutex_;
    std::set<std::thread::id>& threads_;
    std::shared_future<void> release_;
};

TEST(WorkerPool, RunsEveryJobOnItsOwnThreadsAlsoWhenAllAreBusy) {
    std::atomic<int> runs{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<std::unique_ptr<CountingJob>> jobs;
    {
        http::WorkerPool pool(3);
        // The first three occupy every worker; the rest must wait in the queue, not get lost.
        for (int i = 0; i < 40; ++i) {
            jobs.push_back(std::make_unique<CountingJob>(runs, mutex, threads, released));
            pool.submit(*jobs.back());
        }
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(runs.load(), 0);
        release.set_value();
        pool.join();  // runs what is queued before the threads end
        EXPECT_EQ(runs.load(), 40);
    }
    EXPECT_LE(threads.size(), 3u);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));

    // Once joined, a job runs on the caller: nothing else would.
    std::promise<void> open;
    open.set_value();
    http::WorkerPool joined(1);
    joined.join();
    CountingJob late(runs, mutex, threads, open.get_future().share());
    joined.submit(late);
    EXPECT_EQ(runs.load(), 41);
    EXPECT_TRUE(threads.count(std::this_thread::get_id()));
}

// Jobs in declared waits leave their workers to other jobs, on spare threads no more numerous
// than the pool's own; jobs beyond that wait for a worker and all run in the end.
TEST(WorkerPool, DeclaredWaitsLeaveWorkersToOtherJobsWithinABound) {
    std::atomic<int> inWait{0}, runs{0};
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::promise<void> release, open;
    std::shared_future<void> released = release.get_future().share();
    open.set_value();
    std::vector<std::unique_ptr<testsupport::FunctionJob>> waiters;
    std::vector<std::unique_ptr<CountingJob>> others;
    {
        http::WorkerPool pool(2);
        const auto wait = [&] {
            waiters.push_back(std::make_unique<testsupport::FunctionJob>([&] {
                {
                    std::lock_guard lock(mutex);
                    threads.insert(std::this_thread::get_id());
                }
                http::BlockingWait declared;
                ++inWait;
                released.wait();
                --inWait;
            }));
            pool.submit(*waiters.back());
        };
        wait();
        wait();
        EXPECT_TRUE(eventually([&] { return inWait == 2; }));
        others.push_back(std::make_unique<CountingJob>(runs, mutex, threads, open.get_future().share()));
        pool.submit(*others.back());
        EXPECT_TRUE(eventually([&] { return runs == 1; })) << "a job ran while every worker waited";

        for (int i = 0; i < 4; ++i) wait();
        EXPECT_TRUE(eventually([&] { return inWait == 4; }));
        release.set_value();
        pool.join();
    }
    EXPECT_EQ(waiters.size(), 6u);
    EXPECT_EQ(inWait.load(), 0);
    std::lock_guard lock(mutex);
    EXPECT_LE(threads.size(), 4u) << "two threads of its own, two spares";
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
}

// A server whose every worker runs a handler in a declared wait answers a new request meanwhile.
TEST(Concurrency, HandlersInDeclaredWaitsDoNotHoldBackOtherRequests) {
    std::atomic<int> inWait{0};
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    http::Router router;
    router.handle("GET", "/wait", [&](Context& c) {
        {
            http::BlockingWait declared;
            ++inWait;
            released.wait();
        }
        c.res.text(200, "text/plain", "waited");
    });
    router.handle("GET", "/ok", [](Context& c) { c.res.text(200, "text/plain", "ok"); });
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.workerThreads = 2;
    httptest::RunningServer server(router, options);
    std::vector<std::unique_ptr<httptest::RawPeer>> waiting;
    for (int i = 0; i < 2; ++i) {
        waiting.push_back(std::make_unique<httptest::RawPeer>(server.port(), "127.0.0.2"));
        waiting.back()->send("GET /wait HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    }
    EXPECT_TRUE(eventually([&] { return inWait == 2; }));
    httptest::RawPeer other(server.port(), "127.0.0.3");
    other.send("GET /ok HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const auto answer = other.readUntilClosed(20s);
    release.set_value();
    EXPECT_TRUE(answer && answer->ends_with("\r\n\r\nok")) << "answered while the workers waited: " << answer.value_or("no");
    for (auto& peer : waiting) EXPECT_TRUE(peer->readToEnd().ends_with("waited"));
    EXPECT_TRUE(server.stop());
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(StdoutLog, BufferedLinesComeOutSoonWholeAndInOrder) {
    constexpr int kThreads = 8, kLines = 400;
    const std::string padding(100, 'x');  // long lines make a torn write likely if one can happen
    testing::internal::CaptureStdout();
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                http::writeStdoutSoon("w" + std::to_string(t) + " " + std::to_string(i) + " " + padding + "\n");
        });
    for (auto& w : writers) w.join();
    http::writeStdoutSoon("before\n");
    http::writeStdout("after\n");  // immediate, yet behind what was buffered before it
    http::writeStdoutSoon("late\n");
    std::this_thread::sleep_for(300ms);  // no flush: the background writer must have done it
    std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());

    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines + 3));
    std::vector<int> next(kThreads, 0);
    for (std::size_t i = 0; i < lines.size() - 3; ++i) {
        int t = -1, n = -1;
        char rest[160] = {};
        ASSERT_EQ(std::sscanf(lines[i].c_str(), "w%d %d %150s", &t, &n, rest), 3) << lines[i];
        ASSERT_TRUE(t >= 0 && t < kThreads) << lines[i];
        EXPECT_EQ(n, next[t]++) << lines[i];  // each writer's lines in its order
        EXPECT_EQ(rest, padding) << lines[i];
    }
    EXPECT_EQ(lines[lines.size() - 3], "before");
    EXPECT_EQ(lines[lines.size() - 2], "after");
    EXPECT_EQ(lines.back(), "late");
}

TEST(Concurrency, ManyKeepAliveClientsEachGetTheirOwnAnswers) {
    http::Router router;
    router.handle("GET", "/echo/:word", [](Context& c) {
        c.res.text(200, "text/plain", c.req.param("word") + "|" + c.req.query("n").value_or(""));
    });
    httptest::RunningServer server(router);
    constexpr int kClients = 24, kRequests = 150;
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int id = 0; id < kClients; ++id)
        clients.emplace_back([&, id] {
            testsupport::HttpClient client(server.port());
            client.setKeepAlive(true);
            for (int i = 0; i < kRequests; ++i) {
                std::string word = "c" + std::to_string(id);
                auto res = client.request("GET", "/echo/" + word + "?n=" + std::to_string(i));
                if (res.status != 200 || res.body != word + "|" + std::to_string(i)) ++wrong;
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(server.stop());
}

}  // namespace
