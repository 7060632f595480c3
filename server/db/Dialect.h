#pragma once
// Every difference between SQLite and MySQL/MariaDB SQL lives here: identifier quoting,
// transactions, upsert, schema introspection and type changes, NULL ordering, LIKE escaping,
// random order and the per-statement parameter limit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "db/Cond.h"

namespace db {

enum class Engine { Sqlite, Mysql };

struct ColumnDef;
struct TableDef;

class Dialect {
public:
    explicit Dialect(Engine e) : engine_(e) {}
    Engine engine() const { return engine_; }
    bool isSqlite() const { return engine_ == Engine::Sqlite; }

    std::string quote(std::string_view identifier) const;

    // Transactions: an outer transaction takes SQLite's write lock at once, so two writers
    // never deadlock upgrading read locks; nested levels are savepoints.
    std::string beginTransaction() const;
    static std::string savepoint(int level) { return "SAVEPOINT sp" + std::to_string(level); }
    static std::string releaseSavepoint(int level) { return "RELEASE SAVEPOINT sp" + std::to_string(level); }
    static std::string rollbackToSavepoint(int level) { return "ROLLBACK TO SAVEPOINT sp" + std::to_string(level); }

    // Upsert of `table`: insert `columns`, on a duplicate `key` update `updateColumns`.
    std::string upsert(std::string_view table, const std::vector<std::string>& columns,
                       std::string_view key, const std::vector<std::string>& updateColumns) const;

    // ORDER BY term with unplayed/NULL values placed last whatever the direction.
    std::string orderNullsLast(std::string_view column, bool descending) const;
    std::string randomOrder() const;
    // LIMIT text meaning "no limit", for an OFFSET without a LIMIT.
    std::string noLimit() const;

    // LIKE with a pattern in which "%" and "_" are wildcards and every other character, the
    // backslash included, is literal (MySQL treats the backslash as an escape by default).
    std::string likeWildcards(std::string_view pattern) const;

    // The statement text sent to the engine. SQLite resolves named parameters with a linear
    // search per name (quadratic in a multi-row INSERT), so ":pN" become anonymous "?" there;
    // values bind by position either way.
    std::string wireText(const std::string& sql) const;

    // Largest number of bound parameters one statement may carry.
    std::size_t maxParams() const;

    // Schema DDL and introspection (used by the schema migration).
    std::string createTable(const TableDef& t) const;
    std::string columnDDL(const ColumnDef& c) const;
    std::string addColumn(std::string_view table, const ColumnDef& c) const;
    std::string createIndex(std::string_view table, std::string_view name,
                            const std::vector<std::string>& columns) const;
    Cond tableExists(std::string_view table) const;                       // one row when present
    Cond tableColumns(std::string_view table) const;                      // rows (name, type)
    Cond indexExists(std::string_view table, std::string_view index) const;  // one row when present
    // Whether a declared type read back from the database equals the wanted one.
    bool sameType(std::string_view actual, std::string_view wanted) const;
    bool canModifyColumn() const { return engine_ == Engine::Mysql; }  // SQLite rebuilds the table
    std::string modifyColumn(std::string_view table, const ColumnDef& c) const;

    // Tests of a stored value used by data conversions: an integer value; a text that begins or
    // ends with a decimal digit.
    std::string isIntegerValue(std::string_view column) const;
    std::string hasDigitAtEdge(std::string_view column) const;

private:
    Engine engine_;
};

// Escapes "%", "_" and "!" so that `text` matches literally inside "LIKE ? ESCAPE '!'"
// (the same clause on both engines); see kLikeEscape.
std::string likeLiteral(std::string_view text);
inline constexpr std::string_view kLikeEscape = " ESCAPE '!'";

}  // namespace db
