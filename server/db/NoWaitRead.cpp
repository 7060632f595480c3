#include "db/NoWaitRead.h"

#include <map>
#include <memory>

#include <soci/sqlite3/soci-sqlite3.h>

#include "db/Database.h"

namespace db {
namespace {

// SOCI's header brings sqlite3.h into the namespace sqlite_api.
using namespace sqlite_api;

struct StatementEnd {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementEnd>;

// A thread's connection to one database file and the statements it prepared. Without a busy
// handler SQLite answers SQLITE_BUSY at once instead of sleeping.
class ThreadReader {
public:
    ThreadReader(const ThreadReader&) = delete;
    ThreadReader& operator=(const ThreadReader&) = delete;
    ThreadReader() = default;
    ~ThreadReader() { close(); }

    // The statement of `sql` on a connection to `path`, reset and ready to bind; null when the
    // database cannot be opened or the text does not prepare.
    sqlite3_stmt* statement(const std::string& path, const char* sql) {
        if (!conn_ || path != path_) {
            close();
            const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
            if (sqlite3_open_v2(path.c_str(), &conn_, flags, nullptr) != SQLITE_OK) {
                close();
                return nullptr;
            }
            path_ = path;
        }
        auto [it, fresh] = statements_.try_emplace(sql);
        if (fresh) {
            sqlite3_stmt* s = nullptr;
            if (sqlite3_prepare_v3(conn_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
                statements_.erase(it);
                return nullptr;
            }
            it->second.reset(s);
        }
        return it->second.get();
    }

private:
    void close() {
        statements_.clear();  // finalized before their connection
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
        path_.clear();
    }

    sqlite3* conn_ = nullptr;
    std::string path_;
    std::map<const char*, Statement> statements_;  // by the address of the caller's constant text
};

// Leaves the statement ready for the next read (and its read transaction ended) whatever happens.
struct ResetAfterRead {
    sqlite3_stmt* s;
    ~ResetAfterRead() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

std::optional<std::string> readTextWithoutWaiting(const Database& db, const char* sql, std::string_view key) {
    if (!db.dialect().isSqlite()) return std::nullopt;  // a round trip to a server is a wait
    thread_local ThreadReader reader;
    sqlite3_stmt* s = reader.statement(db.options().sqlitePath, sql);
    if (!s) return std::nullopt;
    ResetAfterRead reset{s};
    if (sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) != SQLITE_OK)
        return std::nullopt;
    if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_type(s, 0) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
}

}  // namespace db
