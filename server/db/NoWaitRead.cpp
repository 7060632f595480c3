#include "db/NoWaitRead.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <unordered_map>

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
            walMode_ = journalModeIsWal();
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

    // Whether the open database keeps a write-ahead log, where every commit calls the hook
    // that counts commits (noteCommitDone).
    bool walMode() const { return walMode_; }

private:
    bool journalModeIsWal() {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(conn_, "PRAGMA journal_mode", -1, &s, nullptr) != SQLITE_OK) return false;
        Statement statement(s);
        if (sqlite3_step(s) != SQLITE_ROW) return false;
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        return mode && std::string_view(mode) == "wal";
    }

    void close() {
        statements_.clear();  // finalized before their connection
        sqlite3_close_v2(conn_);
        conn_ = nullptr;
        path_.clear();
    }

    sqlite3* conn_ = nullptr;
    std::string path_;
    bool walMode_ = false;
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

// Commits of this process to its SQLite databases, counted once each has taken place.
std::atomic<std::uint64_t> commitsDone{0};

// How long a text read lately is given again while this process committed nothing: the bound on
// how late a commit of another process shows.
constexpr auto kRecentFor = std::chrono::seconds(1);
constexpr std::size_t kRecentLimit = 4096;

// A thread's texts read lately, with the count of commits before each read: a commit counted
// since may have changed it. (Counted after the commit, so a read that saw the old text is
// never taken for a later count.)
class RecentReads {
public:
    const std::string* find(const std::string& key, std::uint64_t commits, std::chrono::steady_clock::time_point now) {
        auto it = texts_.find(key);
        if (it == texts_.end() || it->second.commits != commits || now - it->second.readAt >= kRecentFor) return nullptr;
        return &it->second.text;
    }
    void keep(std::string key, std::uint64_t commits, std::chrono::steady_clock::time_point readAt, std::string text) {
        if (texts_.size() >= kRecentLimit) texts_.clear();
        texts_.insert_or_assign(std::move(key), Recent{commits, readAt, std::move(text)});
    }

private:
    struct Recent {
        std::uint64_t commits;
        std::chrono::steady_clock::time_point readAt;
        std::string text;
    };
    std::unordered_map<std::string, Recent> texts_;
};

std::string recentKey(const std::string& path, const char* sql, std::string_view key) {
    std::string k(reinterpret_cast<const char*>(&sql), sizeof sql);  // the caller's constant text
    k.append(path).push_back('\0');
    return k.append(key);
}

}  // namespace

void noteCommitDone() { commitsDone.fetch_add(1, std::memory_order_acq_rel); }

std::optional<std::string> readTextWithoutWaiting(const Database& db, const char* sql, std::string_view key) {
    if (!db.dialect().isSqlite()) return std::nullopt;  // a round trip to a server is a wait
    thread_local ThreadReader reader;
    thread_local RecentReads recent;
    const std::string& path = db.options().sqlitePath;
    const std::uint64_t commits = commitsDone.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    std::string remembered = recentKey(path, sql, key);
    if (const std::string* text = recent.find(remembered, commits, now)) return *text;

    sqlite3_stmt* s = reader.statement(path, sql);
    if (!s) return std::nullopt;
    ResetAfterRead reset{s};
    if (sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC) != SQLITE_OK)
        return std::nullopt;
    if (sqlite3_step(s) != SQLITE_ROW || sqlite3_column_type(s, 0) != SQLITE_TEXT) return std::nullopt;
    const auto* cell = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string text(cell, static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    if (reader.walMode()) recent.keep(std::move(remembered), commits, now, text);
    return text;
}

}  // namespace db
