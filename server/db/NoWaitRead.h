#pragma once
// Reads for threads that must never wait (the server's I/O threads): one SQLite connection of
// the calling thread's own, outside the pool, with its statements prepared once and reset for
// each read. A read that would have to wait (the database is MySQL/MariaDB, or SQLite is busy)
// or that fails gives nothing, and the caller takes its usual way on a worker.
#include <optional>
#include <string>
#include <string_view>

namespace db {

class Database;

// The text in the first column of the one row `sql` selects for `key` (its only parameter);
// nothing when there is no such row, the cell is not text, or the read would have to wait.
// A text read lately is given again without a read while no commit of this process came since
// (on a database in write-ahead-log mode); a commit of another process shows within a second.
std::optional<std::string> readTextWithoutWaiting(const Database& db, const char* sql, std::string_view key);

// Called after each commit of this process's connections to an SQLite database has taken place.
void noteCommitDone();

}  // namespace db
