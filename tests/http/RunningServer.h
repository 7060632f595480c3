#pragma once
// A server on a free loopback port, running on a thread of its own for the length of a test.
#include <chrono>
#include <thread>

#include "http/Server.h"

namespace httptest {

class RunningServer {
public:
    explicit RunningServer(const http::Router& router, http::ServerOptions options = quiet())
        : server_(onFreePort(std::move(options)), router) {
        server_.listen();
        thread_ = std::thread([this] { server_.run(); });
    }
    ~RunningServer() { stop(); }

    // Shuts down and waits for run() to return; gives shutdown's verdict.
    bool stop(std::chrono::milliseconds limit = std::chrono::seconds(2)) {
        if (!thread_.joinable()) return true;
        bool finished = server_.shutdown(limit);
        thread_.join();
        return finished;
    }

    unsigned short port() const { return server_.port(); }
    bool running() const { return thread_.joinable(); }

    static http::ServerOptions quiet() {
        http::ServerOptions o;
        o.logRequests = false;
        return o;
    }

private:
    static http::ServerOptions onFreePort(http::ServerOptions o) {
        o.host = "127.0.0.1";
        o.port = 0;
        return o;
    }

    http::Server server_;
    std::thread thread_;
};

}  // namespace httptest
