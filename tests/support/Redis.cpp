/*
 * Runs a real redis-server as a child process and hands out loopback ports that tests running side
 * by side do not share. The constructor makes a temporary folder and calls start(), which takes a
 * port from freeLoopbackPort(), spawns the server and polls it with answersPing() until it
 * replies. pid_ is the shared state: it is above 0 while there is a child to signal and reap, and
 * stop() sets it back to -1. The port functions stand alone, for other helpers to use.
 */
#include "support/Redis.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>

extern char** environ;

namespace testsupport {

namespace {

// Polls, since waitpid() has no time limit of its own. ECHILD means there is no such child left to
// wait for, which counts as ended.
bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

namespace {

// Binds to port 0, so the kernel picks a free port, and reads the choice back with getsockname().
// The port is released again before returning, which is why the caller still has to claim it.
int probeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) close(fd);
        throw std::runtime_error("no free loopback port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

// Whether this process may use `port`: tests running beside each other (in this and the browser
// tests' helpers) each claim the ports they use by a file of their own in one folder, so two of
// them never get the same port between its probe and the server's bind. A claim older than
// kStaleClaim is left over from an earlier run and is taken over.
bool claimPort(int port) {
    constexpr auto kStaleClaim = std::chrono::minutes(30);
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / "trovix-test-ports";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto file = dir / std::to_string(port);
    // O_EXCL makes creation the test itself: of several processes that try at once, just one
    // creates the file. The file stays behind as the claim, so a second call for the same port is
    // refused, even in the same process.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    const auto age = std::filesystem::file_time_type::clock::now() - std::filesystem::last_write_time(file, ec);
    // A claim 5 minutes old is refused, one 31 minutes old is taken over. A file whose age cannot
    // be read counts as claimed.
    if (ec || age < kStaleClaim) return false;
    // The fresh time renews the claim for another 30 minutes.
    std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now(), ec);
    return !ec;
}

int freeLoopbackPort() {
    // A refused port costs one attempt, and the next probe asks the kernel again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int port = probeLoopbackPort();
        if (claimPort(port)) return port;
    }
    throw std::runtime_error("no free loopback port left unclaimed");
}

RedisServer::RedisServer(std::string password) : password_(std::move(password)) {
    char tmpl[] = "/tmp/trovix-redis-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a folder for redis-server");
    dir_ = tmpl;
    // Another process may take the port between the probe and the start: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (start()) return;
    // The destructor does not run for an object whose constructor throws, so the folder is removed
    // here.
    std::filesystem::remove_all(dir_);
    throw std::runtime_error("redis-server did not start");
}

RedisServer::~RedisServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

bool RedisServer::start() {
    // Each attempt takes a new port, as the last one may be what made the start fail.
    port_ = freeLoopbackPort();
    // Saving and the append-only file are off, so data lives in memory only. The server must stay
    // in the foreground: a daemon would fork away, and pid_ would name a process that has already
    // ended.
    std::vector<std::string> args{"redis-server", "--port", std::to_string(port_),
                                  "--bind", "127.0.0.1", "--dir", dir_.string(),
                                  "--save", "", "--appendonly", "no", "--daemonize", "no",
                                  "--logfile", (dir_ / "redis.log").string()};
    if (!password_.empty()) {
        args.push_back("--requirepass");
        args.push_back(password_);
    }
    std::vector<char*> argv;
    // The pointers refer into `args`, which must not change from here until the spawn returns.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(&pid_, "redis-server", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot run redis-server");

    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);  // a loaded machine may take seconds
    while (std::chrono::steady_clock::now() < until) {
        if (answersPing()) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {  // exited: the port was taken
            // The process is reaped, so its id may be reused; forgetting it keeps stop() from
            // signalling a stranger.
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still running but silent after 20 s: end it, or the next attempt would overwrite pid_ and
    // leave it behind.
    stop();
    return false;
}

bool RedisServer::answersPing() const {
    redisContext* c = redisConnectWithTimeout("127.0.0.1", port_, timeval{0, 200000});
    bool ok = false;
    if (c && !c->err) {
        if (!password_.empty())
            freeReplyObject(redisCommand(c, "AUTH %s", password_.c_str()));
        auto* r = static_cast<redisReply*>(redisCommand(c, "PING"));
        // "+PONG" is a status reply. A server that wants a password answers with an error reply
        // instead, so a failed AUTH shows up here and its own reply need not be checked.
        ok = r && r->type == REDIS_REPLY_STATUS;
        if (r) freeReplyObject(r);
    }
    // A context that failed to connect is not null and must be freed as well.
    if (c) redisFree(c);
    return ok;
}

void RedisServer::stop() {
    // Makes repeated calls harmless. It also matters for the value -1, with which kill() would
    // signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // SIGTERM gets 3 s to work before SIGKILL, which a process cannot ignore.
    if (!waitForExit(pid_, std::chrono::seconds(3))) {
        kill(pid_, SIGKILL);
        waitForExit(pid_, std::chrono::seconds(3));
    }
    pid_ = -1;
}

}  // namespace testsupport
