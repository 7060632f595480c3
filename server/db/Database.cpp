#include "db/Database.h"

#include <mutex>

#include <soci/mysql/soci-mysql.h>
#include <soci/soci.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include "db/Connection.h"
#include "db/NoWaitRead.h"

namespace db {

namespace {

// A MySQL connection-string value: single-quoted, with backslash escapes for "'" and "\".
std::string mysqlValue(const std::string& v) {
    std::string out = "'";
    for (char c : v) {
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

std::string mysqlConnectString(const Options& o) {
    std::string s = "dbname=" + mysqlValue(o.database) + " user=" + mysqlValue(o.user) +
                    " password=" + mysqlValue(o.password) + " charset=" + mysqlValue(o.charset);
    return s + " host=" + mysqlValue(o.host) + " port=" + std::to_string(o.port);
}

// SOCI's SQLite backend takes a text without "=" as the file name itself; a name with "=" must
// be double-quoted (and then cannot hold a double quote).
utils::Result<std::string> sqliteConnectString(const std::string& path) {
    if (path.find('=') == std::string::npos) return path;
    if (path.find('"') != std::string::npos)
        return utils::Error::plain("a database path may not hold both '=' and '\"'");
    return "db=\"" + path + "\"";
}

void exec(soci::session& sql, const std::string& statement) { sql << statement; }

// Pages in the write-ahead log past which a commit checkpoints it (SQLite's own default).
constexpr int kWalCheckpointPages = 1000;

// After each commit of a connection in write-ahead-log mode: tells the reads that keep recent
// texts, then checkpoints as SQLite's own hook (which this one replaces) would.
int afterSqliteCommit(void*, sqlite_api::sqlite3* connection, const char* name, int pages) {
    noteCommitDone();
    if (pages >= kWalCheckpointPages) sqlite_api::sqlite3_wal_checkpoint(connection, name);
    return 0;
}

// The connection the calling thread opened last: SOCI gives no typed way to its handle, and
// SQLite calls this entry on every open (its own checkpoint hook is set after it, so the commit
// hook is set once the open has returned).
thread_local sqlite_api::sqlite3* openedLast = nullptr;

int noteOpened(sqlite_api::sqlite3* connection, const char**, const sqlite_api::sqlite3_api_routines*) {
    openedLast = connection;
    return SQLITE_OK;
}

void noteEveryOpen() {
    static std::once_flag once;
    std::call_once(once, [] { sqlite_api::sqlite3_auto_extension(reinterpret_cast<void (*)()>(noteOpened)); });
}

// A connection older than the configured lifetime (none when it is zero) is closed, not reused.
bool outlived(const Connection& c, const Options& o) {
    return o.maxLifetime.count() > 0 && std::chrono::steady_clock::now() - c.created > o.maxLifetime;
}

// SQLite keeps process-wide memory statistics behind one global mutex taken on every
// allocation, which serialises concurrent requests; nothing here reads those statistics. The
// setting only takes effect before SQLite initialises, so it is made before the first open.
void disableSqliteMemoryStatistics() {
    static std::once_flag once;
    // SOCI's header brings sqlite3.h into the namespace sqlite_api.
    std::call_once(once, [] { sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

Database::Database(const Options& options) : options_(options), dialect_(options.engine) {}

Database::~Database() = default;

utils::Result<std::shared_ptr<Database>> Database::open(const Options& options) {
    std::shared_ptr<Database> db(new Database(options));
    auto first = db->acquire();
    if (!first) return first.error();
    db->release(std::move(*first), true);
    return db;
}

Session Database::session() { return Session(shared_from_this()); }

utils::Result<std::unique_ptr<Connection>> Database::connect() {
    auto c = std::make_unique<Connection>();
    try {
        if (options_.engine == Engine::Sqlite) {
            disableSqliteMemoryStatistics();
            noteEveryOpen();
            openedLast = nullptr;
            auto target = sqliteConnectString(options_.sqlitePath);
            if (!target) return target.error();
            c->sql = std::make_unique<soci::session>(*soci::factory_sqlite3(), *target);
            if (openedLast) sqlite_api::sqlite3_wal_hook(openedLast, afterSqliteCommit, nullptr);
            openedLast = nullptr;
            exec(*c->sql, "PRAGMA busy_timeout = " + std::to_string(kSqliteBusyTimeoutMs));
            exec(*c->sql, "PRAGMA journal_mode=WAL;");
        } else {
            c->sql = std::make_unique<soci::session>(*soci::factory_mysql(), mysqlConnectString(options_));
        }
    } catch (const soci::soci_error& e) {
        return utils::Error::plain(e.get_error_message());
    } catch (const std::exception& e) {
        return utils::Error::plain(e.what());
    }
    return c;
}

utils::Result<std::unique_ptr<Connection>> Database::acquire() {
    std::unique_lock lock(mu_);
    for (;;) {
        while (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            if (!outlived(*c, options_)) return c;
            --open_;
            lock.unlock();
            c.reset();
            lock.lock();
        }
        if (options_.maxOpen <= 0 || open_ < options_.maxOpen) {
            ++open_;
            lock.unlock();
            auto c = connect();
            if (!c) {
                lock.lock();
                --open_;
                freed_.notify_one();
            }
            return c;
        }
        freed_.wait(lock);
    }
}

namespace {
// After a failed statement a MySQL link may be gone ("server has gone away"): keep it only when
// it still answers. SQLite connections do not break that way.
bool stillUsable(Connection& c, Engine engine) {
    if (!c.suspect || engine == Engine::Sqlite) return true;
    try {
        *c.sql << "SELECT 1";
    } catch (const std::exception&) {
        return false;
    }
    c.suspect = false;
    return true;
}
}  // namespace

void Database::release(std::unique_ptr<Connection> conn, bool healthy) {
    const bool keep = healthy && !outlived(*conn, options_) && stillUsable(*conn, options_.engine);
    {
        std::lock_guard lock(mu_);
        if (keep && static_cast<int>(idle_.size()) < options_.maxIdle) idle_.push_back(std::move(conn));
        else --open_;
    }
    freed_.notify_one();
    conn.reset();  // closes a connection not kept, outside the lock
}

int Database::openConnections() const {
    std::lock_guard lock(mu_);
    return open_;
}

int Database::idleConnections() const {
    std::lock_guard lock(mu_);
    return static_cast<int>(idle_.size());
}

}  // namespace db
