#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "http/RouteOptions.h"
#include "http/Router.h"

namespace http {

// How long the server waits on a client before it closes the connection. Long answers (video,
// downloads) stay open for as long as each write makes progress.
struct ClientTimeouts {
    std::chrono::milliseconds header{20'000};        // a whole request head, from its first byte
    std::chrono::milliseconds idle{60'000};          // between the requests of a kept-alive connection
    std::chrono::milliseconds bodyProgress{30'000};  // each piece of a request body
    // A request body must also keep a pace: over each window at least bodyMinRate bytes a
    // second on average, or it is closed at the window's end (one that trickles a byte now and
    // then never stops long enough for bodyProgress). 0 bytes: no pace asked.
    std::chrono::milliseconds bodyRateWindow{30'000};
    std::size_t bodyMinRate = 4 * 1024;
    std::chrono::milliseconds writeProgress{60'000}; // each piece of an answer
};

// Connections one address may hold, and all addresses together. The machine itself (127.0.0.1,
// ::1) is never refused, so that its administrator gets through whatever LAN peers do.
struct ConnectionCaps {
    std::size_t perPeer = 256;
    std::size_t total = 0;  // 0: from the descriptor limit, leaving room for files and the machine itself
};

struct ServerOptions {
    std::string host = "0.0.0.0";
    unsigned short port = 12345;
    std::size_t workerThreads = 0;             // 0: a sensible default from the core count
    std::size_t maxBodyBytes = kDefaultBodyLimit;  // body limit of a route that declares none
    std::size_t bodyBudgetBytes = 256 << 20;   // request bodies held in memory by LAN addresses
    std::size_t bodyBudgetPerPeer = 0;         // of it, most one LAN address holds; 0: half of it
    std::size_t bodyBudgetSmallReserve = 0;    // of it, kept for small bodies; 0: an eighth
    std::size_t bodyBudgetMachine = 0;         // the machine's own bodies, apart; 0: as much as bodyBudgetBytes
    std::size_t answerBudgetBytes = 256 << 20;  // answers held in memory for LAN addresses' readers,
                                                // before only addresses under a fair part are served
    std::size_t answerBudgetPerPeer = 0;        // of it, what one LAN address may hold and still be
                                                // served; 0: an eighth
    std::size_t answerBudgetMachine = 0;        // the machine's own answers, apart; 0: as much as answerBudgetBytes
    std::string tempDir;                       // where multipart file parts go; "" = system temp
    bool logRequests = true;                   // one line per request on standard output
    bool trustForwardedFrom127 = true;         // client address from X-Forwarded-For for 127.0.0.1/0.0.0.0
    ClientTimeouts timeouts;
    ConnectionCaps caps;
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
