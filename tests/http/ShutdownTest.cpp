// Server life cycle: listen failures, graceful shutdown within the limit, and descriptors that
// child processes must not inherit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "RunningServer.h"
#include "support/HttpClient.h"

// Takes servers from listen to shutdown and checks what can be seen from outside: the exception,
// the time taken, what a client receives and which sockets a process holds. SlowRequest keeps a
// handler busy so that shutdown meets a request under way. The descriptor test goes from port to
// inodes through the TCP table in /proc, then from inodes to descriptor numbers through the links
// in a process's fd directory. The time bounds lie between the two outcomes they must tell apart.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using http::Context;

TEST(Lifecycle, ListenOnATakenPortThrowsSystemError) {
    http::Router router;
    httptest::RunningServer first(router);
    http::ServerOptions options;
    options.host = "127.0.0.1";
    options.port = first.port();
    // A plain Server is used because RunningServer would replace the port with 0 and listen in its
    // own constructor.
    http::Server second(options, router);
    try {
        second.listen();
        FAIL() << "listen should fail";
    } catch (const std::system_error& e) {
        std::string what = e.what();
        // The message must name the address that failed as well as the system's reason, so that
        // the error can be understood from a log.
        EXPECT_NE(what.find("listen tcp 127.0.0.1:" + std::to_string(first.port())), std::string::npos) << what;
        EXPECT_NE(what.find("in use"), std::string::npos) << what;
    }
}

TEST(Lifecycle, EmptyHostListensOnAllIpv4Addresses) {
    http::Router router;
    router.handle("GET", "/", [](Context& c) { c.res.text(200, "text/plain", "up"); });
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.host = "";
    options.port = 0;
    http::Server server(options, router);
    // Must come before port() is read, because port 0 becomes a real number only when the socket
    // is bound.
    server.listen();
    std::thread runner([&] { server.run(); });
    testsupport::HttpClient client(server.port());
    EXPECT_EQ(client.request("GET", "/").body, "up");
    EXPECT_TRUE(server.shutdown(1s));
    runner.join();
}

// A server whose one route takes `delay`, with a request to it under way.
class SlowRequest {
public:
    explicit SlowRequest(std::chrono::milliseconds delay) {
        router_.handle("GET", "/slow", [this, delay](Context& c) {
            // A promise can be set once, so /slow may be requested a single time per object; a
            // second request would throw here.
            entered_.set_value();
            std::this_thread::sleep_for(delay);
            c.res.text(200, "text/plain", "done");
        });
        server_ = std::make_unique<httptest::RunningServer>(router_);
        // The client runs on a thread of its own, and a cut connection becomes a string there, so
        // both outcomes can be compared as text.
        answer_ = std::async(std::launch::async, [port = server_->port()] {
            testsupport::HttpClient client(port);
            try {
                return client.request("GET", "/slow").body;
            } catch (const std::runtime_error&) {
                return std::string("closed without an answer");
            }
        });
        // Returns only once the handler has been entered, so a stop() that follows is sure to find
        // the request running.
        entered_.get_future().wait();
    }
    httptest::RunningServer& server() { return *server_; }
    // Can be called once, as get() takes the result out of the future.
    std::string answer() { return answer_.get(); }

private:
    // Members are destroyed from the last to the first. The future goes first and waits for the
    // client's thread, then the server goes, while the router and the promise its handler uses
    // still exist.
    std::promise<void> entered_;
    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
    std::future<std::string> answer_;
};

TEST(Lifecycle, ShutdownLetsARunningRequestFinish) {
    SlowRequest slow(300ms);
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(slow.server().stop(3s));
    // The handler needs 300 ms and the limit is 3 s, so staying under 2 s shows that stop()
    // returned when the request was done and did not sit out the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(slow.answer(), "done");
    testsupport::HttpClient late(slow.server().port());
    EXPECT_THROW(late.request("GET", "/slow"), std::runtime_error);  // no longer listening
}

TEST(Lifecycle, ShutdownGivesUpAfterTheLimit) {
    // The request outlasts the limit by far, so giving up shows however busy the machine is.
    SlowRequest slow(4s);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(slow.server().stop(150ms));
    // The handler sleeps for 4 s, so returning within 3 s proves that neither shutdown nor the
    // join waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(slow.answer(), "closed without an answer");
}

TEST(Lifecycle, ShutdownClosesIdleKeepAliveConnections) {
    http::Router router;
    router.handle("GET", "/", [](Context& c) { c.res.text(200, "text/plain", "hi"); });
    httptest::RunningServer server(router);
    testsupport::HttpClient client(server.port());
    client.setKeepAlive(true);
    EXPECT_EQ(client.request("GET", "/").body, "hi");
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.stop(3s));
    // Well below the 3 s limit: an idle connection must not hold up the shutdown.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(client.readSome(), "");  // the server closed its side
}

// Inodes of this process's TCP sockets on `port`: the listener ("0A") and accepted ones ("01").
std::set<std::string> socketInodes(unsigned short port, const char* state) {
    std::set<std::string> inodes;
    std::ifstream tcp("/proc/net/tcp");
    std::string line;
    // Skips the line of column titles.
    std::getline(tcp, line);
    char portHex[8];
    // The table writes ports as four upper-case hex digits after a colon, so port 8080 ends in
    // ":1F90". With the closing zero that takes 6 of the 8 bytes.
    std::snprintf(portHex, sizeof portHex, ":%04X", port);
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string sl, local, remote, st, queues, timer, retr, uid, timeout, inode;
        fields >> sl >> local >> remote >> st >> queues >> timer >> retr >> uid >> timeout >> inode;
        // Only the local address is compared. The test's own client has this port as its remote
        // one and is left out, though it lives in the same process.
        if (local.size() >= 5 && local.substr(local.size() - 5) == portHex && st == state) inodes.insert(inode);
    }
    return inodes;
}

// The fds of process `pid` that are the sockets with these inodes.
std::vector<int> fdsOfSockets(pid_t pid, const std::set<std::string>& inodes) {
    std::vector<int> fds;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // A descriptor can be closed between listing and reading its link; with an error code that
        // gives an empty target, which matches nothing, instead of an exception.
        std::error_code ec;
        std::string target = fs::read_symlink(entry.path(), ec).string();
        for (const auto& inode : inodes)
            if (target == "socket:[" + inode + "]") fds.push_back(std::stoi(entry.path().filename().string()));
    }
    return fds;
}

TEST(Lifecycle, ListenerAndConnectionsAreCloseOnExec) {
    http::Router router;
    router.handle("GET", "/", [](Context& c) { c.res.text(200, "text/plain", "hi"); });
    httptest::RunningServer server(router);
    testsupport::HttpClient client(server.port());
    client.setKeepAlive(true);
    ASSERT_EQ(client.request("GET", "/").status, 200);  // an accepted connection stays open

    std::set<std::string> inodes = socketInodes(server.port(), "0A");
    ASSERT_EQ(inodes.size(), 1u);
    for (const auto& inode : socketInodes(server.port(), "01")) inodes.insert(inode);
    // The set now holds one inode from each state, so a lost connection or a second listener would
    // stop the test here.
    ASSERT_EQ(inodes.size(), 2u);  // the listener and the accepted connection

    std::vector<int> mine = fdsOfSockets(getpid(), inodes);
    // Makes sure the lookup finds the sockets in this process; otherwise the empty result for the
    // child would prove nothing.
    ASSERT_EQ(mine.size(), 2u);
    for (int fd : mine) EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;

    // And a child started now holds none of them.
    pid_t child = 0;
    const char* argv[] = {"sleep", "5", nullptr};
    // No file actions or attributes are passed, so the child inherits whatever descriptors are not
    // marked close-on-exec.
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    std::this_thread::sleep_for(200ms);  // let it exec
    EXPECT_TRUE(fdsOfSockets(child, inodes).empty());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

}  // namespace
