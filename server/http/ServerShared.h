#pragma once
// Internal to the HTTP layer: what the server and its connections share. Owned jointly by the
// server and every connection coroutine, so that it outlives whichever ends last.
#include <atomic>
#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include "http/ConnectionRegistry.h"
#include "http/Server.h"
#include "http/StreamPumps.h"

namespace http {

struct ServerShared {
    ServerShared(ServerOptions opts, const Router& r, boost::asio::io_context& ioc, std::size_t workerCount)
        : options(std::move(opts)), router(r), ioc(ioc), workers(workerCount), acceptor(boost::asio::make_strand(ioc)) {}

    ServerOptions options;
    const Router& router;
    boost::asio::io_context& ioc;
    std::filesystem::path tempDir;
    boost::asio::thread_pool workers;  // runs the handlers
    StreamPumps pumps;
    ConnectionRegistry connections;
    boost::asio::ip::tcp::acceptor acceptor;  // on a strand of its own
    std::atomic<bool> stopping{false};
};

// Serves one accepted connection until it closes.
boost::asio::awaitable<void> serveConnection(boost::asio::ip::tcp::socket socket,
                                             std::shared_ptr<ServerShared> shared);

}  // namespace http
