#pragma once
// The shared database handle of the process: opened once at start by connectDatabase() from
// the live configuration (SQLite or MySQL by `system.database`), never closed or reopened.
// Every service call takes its own fresh session with DBS().
#include <memory>

#include "config/Config.h"
#include "utils/Error.h"

// Declared only: a caller that opens sessions includes db/Session.h (models' headers do).
namespace db {
struct Options;
class Database;
class Session;
}  // namespace db

namespace core {

// The pool options for a configuration: SQLite unless `system.database` is exactly "mysql";
// log level from that engine's `loggerLevel`.
db::Options databaseOptions(const config::Config& cfg);

// Opens the database of `cfg` (SQLite: creates its folder 0755, adds the owner's write bit on an
// existing file, opens it, switches it to WAL). The error text is the start-up fault message:
// "Failed to create directory: %s, error: %s", "failed to connect database", or
// "mysql 链接失败：" with the connection string whose password is masked.
utils::Result<std::shared_ptr<db::Database>> openDatabase(const config::Config& cfg);

// The bootstrap step: opens the database of the live configuration and keeps it as the shared
// handle; on failure writes the fault text to standard error and ends the process (status 1).
std::shared_ptr<db::Database> connectDatabase();

// The shared handle (null before connectDatabase()/SetDB()).
std::shared_ptr<db::Database> DB();
void SetDB(std::shared_ptr<db::Database> handle);

// A fresh session on the shared handle.
db::Session DBS();

}  // namespace core
