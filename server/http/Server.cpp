// The listening socket, the I/O threads and the orderly shutdown.
#include "http/Server.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/ServerShared.h"
#include "http/StdoutLog.h"

namespace http {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

std::size_t ioThreadCount() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
}

std::size_t workerCount(std::size_t configured) {
    if (configured > 0) return configured;
    return std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
}

// Blocks of a quarter MiB and more (answers and bodies of megabytes: a catalogue page of a
// thousand rows is 1.6 MB as text, several times that while it is made) come from the system and
// go back to it when freed, and a heap keeps at most 1 MiB free at its top. Left to itself the
// allocator raises both limits after the first large block is freed, and every worker's heap
// then keeps what a burst of large answers left (megabytes per worker, for good).
void returnLargeBlocksToTheSystem() {
    static std::once_flag once;
    std::call_once(once, [] {
        ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
        ::mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    });
}

// A short answer for a peer over its share of connections, written without waiting.
void refuseBusy(int fd) {
    static constexpr std::string_view kBusy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    [[maybe_unused]] ssize_t n = ::send(fd, kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

// Accepts on the first I/O thread and deals the connections out to all of them in turn.
asio::awaitable<void> acceptLoop(tcp::acceptor& acceptor, std::vector<asio::io_context*> ioContexts,
                                 std::shared_ptr<ServerShared> shared) {
    std::size_t next = 0;
    for (;;) {
        auto [ec] = co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::as_tuple(asio::use_awaitable));
        if (ec || !acceptor.is_open()) co_return;
        // accept4 rather than Asio's accept: the connection must be close-on-exec from birth,
        // or a child process started meanwhile would inherit it.
        int fd = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
            }
            continue;  // also EAGAIN, ECONNABORTED, EINTR: try again
        }
        // A peer over its share is turned away here, in the order the connections came.
        std::string peer = PeerLimiter::peerAddressOf(fd);
        if (!shared->peers.admit(peer)) {
            refuseBusy(fd);
            continue;
        }
        tcp::socket socket(*ioContexts[next]);
        next = (next + 1) % ioContexts.size();
        error_code aec;
        socket.assign(acceptor.local_endpoint(aec).protocol(), fd, aec);
        if (aec) {
            ::close(fd);
            shared->peers.release(peer);
            continue;
        }
        socket.set_option(tcp::no_delay(true), aec);  // answers go out whole; do not wait for acks
        auto executor = socket.get_executor();
        asio::co_spawn(executor, serveConnection(std::move(socket), shared, std::move(peer)), asio::detached);
    }
}

// Runs an I/O context to its end. An exception that escapes one handler is logged and the loop
// goes on: it serves every other connection of its thread.
void runGuarded(asio::io_context& context) {
    for (;;) {
        try {
            context.run();
            return;
        } catch (const std::exception& e) {
            writeStdout(std::string("I/O loop recovered from an error: ") + e.what() + "\n");
        } catch (...) {
            writeStdout("I/O loop recovered from an unknown error\n");
        }
    }
}

[[noreturn]] void throwListenError(const error_code& ec, const std::string& what) {
    throw std::system_error(static_cast<std::error_code>(ec), what);
}

}  // namespace

struct Server::Impl {
    Impl(ServerOptions options, const Router& router) {
        returnLargeBlocksToTheSystem();
        for (std::size_t i = 0; i < ioThreadCount(); ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
            guards.push_back(asio::make_work_guard(*contexts.back()));
        }
        acceptor.emplace(*contexts.front());
        std::size_t workers = workerCount(options.workerThreads);
        shared = std::make_shared<ServerShared>(std::move(options), router, workers);
        shared->tempDir = shared->options.tempDir.empty() ? std::filesystem::temp_directory_path()
                                                          : std::filesystem::path(shared->options.tempDir);
    }

    ~Impl() {
        // Handlers and stream pumps finish before the I/O contexts (and with them every suspended
        // connection) go away, since they hand their results back through them.
        stopIo();
        shared->workers.join();
        shared->pumps.joinAll();
    }

    void stopIo() {
        guards.clear();
        for (auto& c : contexts) c->stop();
    }

    // One I/O context per thread (each with its own epoll): a connection stays on the thread that
    // accepted it, so its steps need no strand and the threads share no queue.
    std::vector<std::unique_ptr<asio::io_context>> contexts;  // declared first: destroyed last
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::optional<tcp::acceptor> acceptor;  // on the first context
    std::shared_ptr<ServerShared> shared;
    std::atomic<bool> running{false};
    std::atomic<bool> shutDown{false};
    unsigned short port = 0;
};

Server::Server(ServerOptions options, const Router& router)
    : impl_(std::make_unique<Impl>(std::move(options), router)) {}

Server::~Server() = default;

void Server::listen() {
    const ServerOptions& opts = impl_->shared->options;
    const std::string host = opts.host.empty() ? "0.0.0.0" : opts.host;
    const std::string where = "listen tcp " + (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(opts.port);
    error_code ec;
    asio::ip::address address = asio::ip::make_address(host, ec);
    if (ec) {
        tcp::resolver resolver(*impl_->contexts.front());
        auto results = resolver.resolve(host, std::to_string(opts.port), ec);
        if (ec) throwListenError(ec, where + ": lookup " + host);
        if (results.empty()) throwListenError(asio::error::host_not_found, where + ": lookup " + host);
        address = results.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, opts.port);

    int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), where + ": socket");
    auto& acceptor = *impl_->acceptor;
    acceptor.assign(endpoint.protocol(), fd, ec);
    if (ec) {
        ::close(fd);
        throwListenError(ec, where);
    }
    acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) acceptor.non_blocking(true, ec);
    if (ec) {
        error_code ignored;
        acceptor.close(ignored);
        throwListenError(ec, where + ": bind");
    }
    impl_->port = acceptor.local_endpoint().port();
}

unsigned short Server::port() const { return impl_->port; }

void Server::run() {
    if (impl_->shutDown) return;
    std::vector<asio::io_context*> ioContexts;
    for (auto& c : impl_->contexts) ioContexts.push_back(c.get());
    asio::co_spawn(*ioContexts.front(), acceptLoop(*impl_->acceptor, ioContexts, impl_->shared), asio::detached);
    impl_->running = true;
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < ioContexts.size(); ++i) helpers.emplace_back([c = ioContexts[i]] { runGuarded(*c); });
    runGuarded(*ioContexts.front());
    for (auto& t : helpers) t.join();
    impl_->running = false;
}

bool Server::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto shared = impl_->shared;
    auto& acceptor = *impl_->acceptor;
    impl_->shutDown = true;
    shared->stopping = true;
    if (!impl_->running) {  // nothing runs the I/O: close the listener here
        error_code ec;
        acceptor.close(ec);
        impl_->stopIo();
        return true;
    }

    auto listenerClosed = std::make_shared<std::promise<void>>();
    std::future<void> closed = listenerClosed->get_future();
    asio::post(acceptor.get_executor(), [shared, &acceptor, listenerClosed] {
        error_code ec;
        acceptor.close(ec);
        for (auto& c : shared->connections.snapshot()) c->stop();
        listenerClosed->set_value();
    });
    shared->pumps.cancelAll();
    closed.wait_until(deadline);

    bool finished = shared->connections.waitUntilNoRequest(deadline);
    for (auto& c : shared->connections.snapshot()) c->forceClose();
    // Connections end at once unless a handler still holds one; those are left behind.
    shared->connections.waitUntilEmpty(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    impl_->stopIo();
    flushStdout();  // the request lines of the last answers
    return finished;
}

}  // namespace http
