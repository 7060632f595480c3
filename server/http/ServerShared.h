#pragma once
// Internal to the HTTP layer: what the server and its connections share. Owned jointly by the
// server and every connection coroutine, so that it outlives whichever ends last. It holds no
// Asio object, so it may go at any point of the I/O contexts' teardown.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "http/AnswerBudget.h"
#include "http/BodyBudget.h"
#include "http/ConnectionRegistry.h"
#include "http/MemoryReturn.h"
#include "http/PeerLimiter.h"
#include "http/Server.h"
#include "http/StreamPumps.h"
#include "http/WorkerPool.h"

namespace http {

// The shares of the body budget, with the defaults filled in.
inline BodyBudgetShares budgetShares(const ServerOptions& o) {
    const std::size_t total = o.bodyBudgetBytes;
    const std::size_t reserve = std::min(o.bodyBudgetSmallReserve ? o.bodyBudgetSmallReserve : total / 8, total);
    // One address's part of the reserve: a 128th of it, and at least room for one small body.
    const std::size_t smallPerPeer = std::max(reserve / 128, std::min(BodyBudget::kSmallBody, reserve));
    return {total, std::min(o.bodyBudgetPerPeer ? o.bodyBudgetPerPeer : total / 2, total), reserve, smallPerPeer,
            o.bodyBudgetMachine ? o.bodyBudgetMachine : total};
}

// The shares of the answer budget, with the defaults filled in.
inline AnswerBudgetShares answerShares(const ServerOptions& o) {
    const std::size_t total = o.answerBudgetBytes;
    return {total, std::min(o.answerBudgetPerPeer ? o.answerBudgetPerPeer : total / 8, total),
            o.answerBudgetMachine ? o.answerBudgetMachine : total};
}

struct ServerShared {
    ServerShared(ServerOptions opts, const Router& r, std::size_t workerCount)
        : options(std::move(opts)),
          router(r),
          workers(workerCount),
          bodyBudget(budgetShares(options)),
          answerBudget(answerShares(options)),
          peers(options.caps) {}

    ServerOptions options;
    const Router& router;
    std::filesystem::path tempDir;
    WorkerPool workers;  // runs the handlers
    BodyBudget bodyBudget;
    AnswerBudget answerBudget;
    PeerLimiter peers;
    StreamPumps pumps;
    ConnectionRegistry connections;
    MemoryReturn memoryReturn;
    std::atomic<bool> stopping{false};
};

// Serves one accepted connection (from `peer`, already counted by shared->peers) until it
// closes, on the socket's executor.
boost::asio::awaitable<void> serveConnection(boost::asio::ip::tcp::socket socket,
                                             std::shared_ptr<ServerShared> shared, std::string peer);

}  // namespace http
