#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "http/Router.h"

namespace http {

struct ServerOptions {
    std::string host = "0.0.0.0";
    unsigned short port = 12345;
    std::size_t workerThreads = 0;             // 0: a sensible default from the core count
    std::size_t maxBodyBytes = 64 << 20;       // limit of a non-multipart body held in memory
    std::string tempDir;                       // where multipart file parts go; "" = system temp
    bool logRequests = true;                   // one line per request on standard output
    bool trustForwardedFrom127 = true;         // client address from X-Forwarded-For for 127.0.0.1/0.0.0.0
};

// HTTP/1.1 server over Asio. Connections are served by I/O threads; handlers run on a worker
// pool; stream answers are drained without holding a worker.
class Server {
public:
    Server(ServerOptions options, const Router& router);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and listens; throws std::system_error when the address cannot be bound.
    void listen();
    // The bound port (useful with port 0 in tests).
    unsigned short port() const;
    // Serves until shutdown(); call listen() first. Blocks the caller.
    void run();
    // Stops accepting, lets running requests finish within the limit, then closes everything.
    // Returns false when the limit passed with requests still running.
    bool shutdown(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace http
