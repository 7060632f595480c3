/*
 * Splits the rows into chunks that fit the engine's parameter limit, builds one UPDATE per chunk
 * and executes the chunks in order. A single chunk runs directly on the caller's session, several
 * run inside a transaction. The first chunk that fails ends the loop, and its error is returned.
 */
#include "models/BatchUpdate.h"

#include <algorithm>

namespace models {

namespace {

constexpr std::size_t kMaxBatchRows = 1000;

// A column missing from the row yields a default db::Value, so that column is still written for
// the row instead of keeping its stored value.
db::Value valueOf(const BatchValues& row, std::string_view column) {
    auto it = row.find(column);
    return it == row.end() ? db::Value{} : it->second;
}

db::Bound statementFor(const db::Dialect& d, std::string_view table, std::string_view key,
                       const std::vector<std::string>& fields, const std::vector<BatchValues>& rows,
                       std::size_t from, std::size_t to) {
    std::string sql = "UPDATE " + d.quote(table) + " SET ";
    std::vector<db::Arg> args;
    // The arguments must follow the order of the placeholders: the key and value pairs of one
    // field, then those of the next, and the keys of the IN list last.
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (f > 0) sql += ", ";
        sql += d.quote(fields[f]) + " = CASE " + d.quote(key);
        for (std::size_t i = from; i < to; ++i) {
            sql += " WHEN ? THEN ?";
            args.emplace_back(valueOf(rows[i], key));
            args.emplace_back(valueOf(rows[i], fields[f]));
        }
        sql += " END";
    }
    std::vector<db::Value> keys;
    for (std::size_t i = from; i < to; ++i) keys.push_back(valueOf(rows[i], key));
    // Without this filter, rows outside the chunk would match no WHEN, and a CASE without ELSE
    // would set their columns to NULL.
    sql += " WHERE " + d.quote(key) + " IN (?)";
    args.emplace_back(keys);
    return db::Cond(std::move(sql), std::move(args)).render();
}

}  // namespace

utils::Error BatchUpdate(db::Session& s, std::string_view tableName, std::string_view keyField,
                         const std::vector<std::string>& fieldNames, const std::vector<BatchValues>& rows) {
    if (rows.empty() || fieldNames.empty()) return {};
    // Within the engine's parameter limit, and short enough that the CASE lists (searched once per
    // updated row) stay cheap.
    const std::size_t perRow = 2 * fieldNames.size() + 1;
    // With 3 fields a row takes 7 parameters, so a limit of 999 gives chunks of 142 rows. The
    // lower bound of 1 keeps the loop below advancing.
    const std::size_t chunk = std::clamp<std::size_t>(s.dialect().maxParams() / perRow, 1, kMaxBatchRows);
    auto writeAll = [&](db::Session& tx) -> utils::Error {
        for (std::size_t from = 0; from < rows.size(); from += chunk) {
            const std::size_t to = std::min(rows.size(), from + chunk);
            auto r = tx.exec(statementFor(tx.dialect(), tableName, keyField, fieldNames, rows, from, to));
            if (!r) return r.error();
        }
        return {};
    };
    if (rows.size() <= chunk) return writeAll(s);
    return s.transaction(writeAll);
}

}  // namespace models
