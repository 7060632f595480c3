#pragma once
// Schema migration of declared tables and the runner of text-identified migrations, recorded in
// the table "migrations" (column id, at most 255 characters, primary key).
#include <functional>
#include <string>
#include <vector>

#include "db/Schema.h"
#include "db/Session.h"
#include "utils/Error.h"

namespace db {

// Brings a table to its declared schema: creates it when missing; otherwise adds missing
// columns and indexes and changes columns whose declared type differs, keeping the rows.
// Creates no foreign keys and drops no column.
utils::Error AutoMigrate(Session& s, const TableDef& table);

utils::Result<bool> TableExists(Session& s, std::string_view table);

struct Migration {
    std::string id;
    std::function<utils::Error(Session&)> run;
};

inline constexpr std::string_view kMigrationsTable = "migrations";

// Runs, in order, each migration not yet recorded; records it when it succeeds; stops at the
// first failure and returns it (earlier ones stay recorded, the failed one is not).
// Ids in the table that the list does not know are ignored. No transaction is wrapped around.
utils::Error RunMigrations(Session& s, const std::vector<Migration>& migrations);

}  // namespace db
