#pragma once
// The connection pool: one per process (core::DB()), shared by all request threads. Sessions
// lease a connection on first use and give it back when they end. Every new SQLite connection
// gets WAL journaling and a 5000 ms busy time-out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "db/Dialect.h"
#include "db/Log.h"
#include "db/Session.h"
#include "utils/Error.h"

namespace db {

struct Options {
    Engine engine = Engine::Sqlite;
    // SQLite: the database file path, used as it is. MySQL: the fields below.
    std::string sqlitePath;
    std::string host;
    int port = 3306;
    std::string database;
    std::string user;
    std::string password;
    std::string charset = "utf8mb4";

    int maxOpen = 100;                     // 0: unlimited
    int maxIdle = 10;
    std::chrono::seconds maxLifetime{0};   // 0: connections live for ever
    LogLevel logLevel = LogLevel::Info;
    // Sees every statement before it runs (tests count queries; benchmarks record the SQL).
    std::function<void(const Bound&)> observer;
};

inline constexpr int kSqliteBusyTimeoutMs = 5000;

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens the pool and its first connection (so a wrong address or password fails here).
    static utils::Result<std::shared_ptr<Database>> open(const Options& options);
    ~Database();

    // A new session: no conditions, no transaction; leases its connection on first use.
    Session session();

    const Dialect& dialect() const { return dialect_; }
    const Options& options() const { return options_; }
    LogLevel logLevel() const { return options_.logLevel; }

    int openConnections() const;
    int idleConnections() const;

private:
    friend class Session;
    explicit Database(const Options& options);
    utils::Result<std::unique_ptr<Connection>> acquire();
    void release(std::unique_ptr<Connection> conn, bool healthy);
    utils::Result<std::unique_ptr<Connection>> connect();

    Options options_;
    Dialect dialect_;
    mutable std::mutex mu_;
    std::condition_variable freed_;
    std::deque<std::unique_ptr<Connection>> idle_;
    int open_ = 0;
};

}  // namespace db
