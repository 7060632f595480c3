/*
 * Writes the SQL that differs between SQLite and MySQL, so callers ask one object instead of
 * branching on the engine. Methods return text, or a Cond with bound arguments for schema lookups;
 * nothing here runs a statement. The ordering and test helpers paste their column text unquoted,
 * so it must already be valid SQL, such as t.sort.
 */
#include "db/Dialect.h"

#include <algorithm>
#include <cctype>

#include "db/Schema.h"

namespace db {

// Doubling keeps the name one identifier: on SQLite, a"b becomes "a""b".
std::string Dialect::quote(std::string_view id) const {
    const char q = isSqlite() ? '"' : '`';
    std::string out(1, q);
    for (char c : id) {
        if (c == q) out += q;  // doubled quote inside a quoted identifier
        out += c;
    }
    out += q;
    return out;
}

std::string Dialect::beginTransaction() const {
    // IMMEDIATE takes SQLite's write lock at the start; a plain BEGIN waits until the first write,
    // where a transaction that has already read can fail as busy.
    return isSqlite() ? "BEGIN IMMEDIATE" : "START TRANSACTION";
}

// Values must be bound in the order of columns. updateColumns needs at least one name, because the
// text ends in the SET list. MySQL does not use key: a clash on any unique index triggers the
// update.
std::string Dialect::upsert(std::string_view table, const std::vector<std::string>& columns,
                            std::string_view key, const std::vector<std::string>& updateColumns) const {
    std::string sql = "INSERT INTO " + quote(table) + " (";
    std::string marks;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) { sql += ", "; marks += ", "; }
        sql += quote(columns[i]);
        marks += "?";
    }
    sql += ") VALUES (" + marks + ")";
    sql += isSqlite() ? " ON CONFLICT(" + quote(key) + ") DO UPDATE SET " : " ON DUPLICATE KEY UPDATE ";
    for (std::size_t i = 0; i < updateColumns.size(); ++i) {
        if (i) sql += ", ";
        const std::string c = quote(updateColumns[i]);
        sql += isSqlite() ? c + " = excluded." + c : c + " = VALUES(" + c + ")";
    }
    return sql;
}

std::string Dialect::orderNullsLast(std::string_view column, bool descending) const {
    const std::string dir = descending ? " DESC" : " ASC";
    if (isSqlite()) return std::string(column) + dir + " NULLS LAST";
    // IS NULL gives 0 for values and 1 for NULL, so sorting on it first puts NULLs last in either
    // direction.
    return std::string(column) + " IS NULL, " + std::string(column) + dir;
}

std::string Dialect::randomOrder() const { return isSqlite() ? "RANDOM()" : "RAND()"; }

std::string Dialect::noLimit() const { return isSqlite() ? "-1" : "18446744073709551615"; }

// MySQL's LIKE escapes with a backslash by default, so each one is doubled to match itself; % and
// _ stay wildcards.
std::string Dialect::likeWildcards(std::string_view pattern) const {
    if (isSqlite()) return std::string(pattern);
    std::string out;
    out.reserve(pattern.size());
    for (char c : pattern) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// For SQLite, id = :p0 AND n = ':p1' becomes id = ? AND n = ':p1'. The numbers are lost, so they
// must rise from p0 in text order, as Cond::renderInto writes them.
std::string Dialect::wireText(const std::string& sql) const {
    if (!isSqlite()) return sql;
    std::string out;
    out.reserve(sql.size());
    const auto digit = [&](std::size_t i) { return i < sql.size() && sql[i] >= '0' && sql[i] <= '9'; };
    char quote = 0;  // inside a '…' or "…" literal nothing is a placeholder
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (quote) {
            // A doubled quote inside a literal closes and reopens it, so the state stays right.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == 'p' && digit(i + 2)) {
            out += '?';
            for (i += 2; digit(i); ++i) {}
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::size_t Dialect::maxParams() const {
    // SQLite's compiled default since 3.32; MySQL's limit for one statement.
    return isSqlite() ? 32766 : 65535;
}

std::string Dialect::columnDDL(const ColumnDef& c) const {
    std::string s = quote(c.name) + " " + c.type;
    // Pasted as SQL, so a text default must bring its own quotes.
    if (!c.defaultValue.empty()) s += " DEFAULT " + c.defaultValue;
    return s;
}

std::string Dialect::createTable(const TableDef& t) const {
    std::string sql = "CREATE TABLE " + quote(t.name) + " (";
    std::string keys;
    for (const auto& c : t.columns) {
        sql += columnDDL(c) + ", ";
        // Several primary columns form one composite key; a table needs at least one, or the key
        // clause would be empty.
        if (c.primaryKey) keys += (keys.empty() ? "" : ", ") + quote(c.name);
    }
    sql += "PRIMARY KEY (" + keys + "))";
    if (!isSqlite()) sql += " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4";
    return sql;
}

std::string Dialect::addColumn(std::string_view table, const ColumnDef& c) const {
    return "ALTER TABLE " + quote(table) + " ADD COLUMN " + columnDDL(c);
}

// MODIFY COLUMN is MySQL syntax that SQLite does not have.
std::string Dialect::modifyColumn(std::string_view table, const ColumnDef& c) const {
    return "ALTER TABLE " + quote(table) + " MODIFY COLUMN " + columnDDL(c);
}

std::string Dialect::createIndex(std::string_view table, std::string_view name,
                                 const std::vector<std::string>& columns) const {
    std::string sql = "CREATE INDEX " + quote(name) + " ON " + quote(table) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quote(columns[i]);
    return sql + ")";
}

Cond Dialect::tableExists(std::string_view table) const {
    if (isSqlite()) return Cond("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?", table);
    return Cond("SELECT table_name FROM information_schema.tables "
                "WHERE table_schema = DATABASE() AND table_name = ?",
                table);
}

Cond Dialect::tableColumns(std::string_view table) const {
    if (isSqlite()) return Cond("SELECT name, type FROM pragma_table_info(?)", table);
    return Cond("SELECT column_name, column_type FROM information_schema.columns "
                "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position",
                table);
}

Cond Dialect::indexExists(std::string_view table, std::string_view index) const {
    // SQLite index names are unique within a database, so the table is not needed; in MySQL they
    // are unique only per table.
    if (isSqlite()) return Cond("SELECT name FROM sqlite_master WHERE type = 'index' AND name = ?", index);
    return Cond("SELECT index_name FROM information_schema.statistics "
                "WHERE table_schema = DATABASE() AND table_name = ? AND index_name = ?",
                table, index);
}

namespace {
// On MySQL, INT(11) and int both become int, while bigint(20) keeps its width because it does not
// start with "int(".
std::string normalizedType(std::string_view t, bool mysql) {
    std::string s;
    for (char c : t)
        if (c != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // MySQL reports display widths the DDL did not ask for ("int(11)"); only tinyint(1) keeps it.
    if (mysql && s.rfind("int(", 0) == 0) s = "int";
    return s;
}
}  // namespace

bool Dialect::sameType(std::string_view actual, std::string_view wanted) const {
    return normalizedType(actual, !isSqlite()) == normalizedType(wanted, !isSqlite());
}

std::string Dialect::isIntegerValue(std::string_view column) const {
    const std::string c(column);
    // Tests the stored type, so the text '12' fails here but passes the MySQL pattern.
    if (isSqlite()) return "typeof(" + c + ") = 'integer'";
    return c + " REGEXP '^-?[0-9]+$'";
}

std::string Dialect::hasDigitAtEdge(std::string_view column) const {
    const std::string c(column);
    // trim strips digits from both ends only: 12ab shrinks from 4 to 2 and matches, while a1b
    // stays at 3 and does not.
    if (isSqlite()) return "length(trim(" + c + ", '0123456789')) < length(" + c + ")";
    return c + " REGEXP '^[0-9]|[0-9]$'";
}

// Makes text match itself in a LIKE that declares ESCAPE '!': 50%! becomes 50!%!!.
std::string likeLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '%' || c == '_' || c == '!') out += '!';
        out += c;
    }
    return out;
}

}  // namespace db
