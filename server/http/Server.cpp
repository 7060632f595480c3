// The listening socket, the I/O threads and the orderly shutdown.
#include "http/Server.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/ServerShared.h"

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

asio::awaitable<void> acceptLoop(std::shared_ptr<ServerShared> shared) {
    auto& acceptor = shared->acceptor;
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
        tcp::socket socket(asio::make_strand(shared->ioc));
        error_code aec;
        socket.assign(acceptor.local_endpoint(aec).protocol(), fd, aec);
        if (aec) {
            ::close(fd);
            continue;
        }
        socket.set_option(tcp::no_delay(true), aec);
        auto executor = socket.get_executor();
        asio::co_spawn(executor, serveConnection(std::move(socket), shared), asio::detached);
    }
}

[[noreturn]] void throwListenError(const error_code& ec, const std::string& what) {
    throw std::system_error(static_cast<std::error_code>(ec), what);
}

}  // namespace

struct Server::Impl {
    Impl(ServerOptions options, const Router& router) {
        std::size_t workers = workerCount(options.workerThreads);
        shared = std::make_shared<ServerShared>(std::move(options), router, ioc, workers);
        shared->tempDir = shared->options.tempDir.empty() ? std::filesystem::temp_directory_path()
                                                          : std::filesystem::path(shared->options.tempDir);
    }

    ~Impl() {
        // Handlers and stream pumps finish before the I/O context (and with it every suspended
        // connection) goes away, since they hand their results back through it.
        ioc.stop();
        shared->workers.join();
        shared->pumps.joinAll();
    }

    asio::io_context ioc;  // declared first: destroyed last
    std::shared_ptr<ServerShared> shared;
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard;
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
        tcp::resolver resolver(impl_->ioc);
        auto results = resolver.resolve(host, std::to_string(opts.port), ec);
        if (ec) throwListenError(ec, where + ": lookup " + host);
        if (results.empty()) throwListenError(asio::error::host_not_found, where + ": lookup " + host);
        address = results.begin()->endpoint().address();
    }
    const tcp::endpoint endpoint(address, opts.port);

    int fd = ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), where + ": socket");
    auto& acceptor = impl_->shared->acceptor;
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
    impl_->guard.emplace(impl_->ioc.get_executor());
    asio::co_spawn(impl_->shared->acceptor.get_executor(), acceptLoop(impl_->shared), asio::detached);
    impl_->running = true;
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < ioThreadCount(); ++i) helpers.emplace_back([this] { impl_->ioc.run(); });
    impl_->ioc.run();
    for (auto& t : helpers) t.join();
    impl_->running = false;
}

bool Server::shutdown(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto shared = impl_->shared;
    impl_->shutDown = true;
    shared->stopping = true;
    if (!impl_->running) {  // nothing runs the I/O: close the listener here
        error_code ec;
        shared->acceptor.close(ec);
        impl_->ioc.stop();
        return true;
    }

    auto listenerClosed = std::make_shared<std::promise<void>>();
    std::future<void> closed = listenerClosed->get_future();
    asio::post(shared->acceptor.get_executor(), [shared, listenerClosed] {
        error_code ec;
        shared->acceptor.close(ec);
        for (auto& c : shared->connections.snapshot()) c->stop();
        listenerClosed->set_value();
    });
    shared->pumps.cancelAll();
    closed.wait_until(deadline);

    bool finished = shared->connections.waitUntilNoRequest(deadline);
    asio::post(impl_->ioc, [shared] {
        for (auto& c : shared->connections.snapshot()) c->forceClose();
    });
    // Connections end at once unless a handler still holds one; those are left behind.
    shared->connections.waitUntilEmpty(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    impl_->guard.reset();
    impl_->ioc.stop();
    return finished;
}

}  // namespace http
