/*
 * Compares declared tables with what the database reports and issues the DDL that closes the gap,
 * then runs listed migrations whose ids are not yet recorded. AutoMigrate creates a missing table
 * outright; for an existing one it goes column by column, rebuilds the table where types cannot be
 * changed in place, and creates indexes last. All statements go through the caller's session, and
 * the first error ends the work and is returned.
 */
#include "db/Migrator.h"

#include <algorithm>
#include <map>

namespace db {

utils::Result<bool> TableExists(Session& s, std::string_view table) {
    bool found = false;
    auto err = s.query(s.dialect().tableExists(table).render(), {CellKind::Text},
                       [&](std::vector<Cell>&) { found = true; });
    if (err) return err;
    return found;
}

namespace {

utils::Error run(Session& s, const std::string& sql) {
    auto r = s.exec(Bound{sql, {}});
    return r ? utils::Error{} : r.error();
}

// Existing columns of a table: name → declared type.
utils::Result<std::map<std::string, std::string>> existingColumns(Session& s, std::string_view table) {
    std::map<std::string, std::string> cols;
    auto err = s.query(s.dialect().tableColumns(table).render(), {CellKind::Text, CellKind::Text},
                       [&](std::vector<Cell>& c) { cols[c[0].text] = c[1].text; });
    if (err) return err;
    return cols;
}

// SQLite cannot change a column's type in place: copy the rows into a table of the declared
// shape and put it in the old one's place (indexes are re-created by the caller).
utils::Error rebuildTable(Session& s, const TableDef& table, const std::map<std::string, std::string>& have) {
    const Dialect& d = s.dialect();
    TableDef next = table;
    next.name = table.name + "__migrating";
    // One list names both the target and the source columns of the copy, so values pair up by name
    // even when the two tables order their columns differently.
    std::string common;
    for (const auto& c : table.columns)
        if (have.count(c.name)) common += (common.empty() ? "" : ", ") + d.quote(c.name);
    // The four steps belong together: between the DROP and the RENAME no table bears the declared
    // name, and the rows exist only in the copy.
    return s.transaction([&](Session& tx) -> utils::Error {
        if (auto e = run(tx, d.createTable(next))) return e;
        if (auto e = run(tx, "INSERT INTO " + d.quote(next.name) + " (" + common + ") SELECT " + common +
                                 " FROM " + d.quote(table.name)))
            return e;
        if (auto e = run(tx, "DROP TABLE " + d.quote(table.name))) return e;
        return run(tx, "ALTER TABLE " + d.quote(next.name) + " RENAME TO " + d.quote(table.name));
    });
}

utils::Error createMissingIndexes(Session& s, const TableDef& table) {
    // Indexes are looked up by name only, so one whose declared columns changed under the same
    // name is left as it is.
    for (const auto& idx : table.indexes) {
        bool found = false;
        auto err = s.query(s.dialect().indexExists(table.name, idx.name).render(), {CellKind::Text},
                           [&](std::vector<Cell>&) { found = true; });
        if (err) return err;
        if (!found)
            if (auto e = run(s, s.dialect().createIndex(table.name, idx.name, idx.columns))) return e;
    }
    return {};
}

}  // namespace

utils::Error AutoMigrate(Session& s, const TableDef& table) {
    const Dialect& d = s.dialect();
    auto exists = TableExists(s, table.name);
    if (!exists) return exists.error();
    if (!*exists) {
        if (auto e = run(s, d.createTable(table))) return e;
        return createMissingIndexes(s, table);
    }
    auto have = existingColumns(s, table.name);
    if (!have) return have.error();
    // Only noted in the loop, so that several changed types cost one rebuild, made after the
    // missing columns are added.
    bool rebuild = false;
    for (const auto& c : table.columns) {
        auto it = have->find(c.name);
        if (it == have->end()) {
            if (auto e = run(s, d.addColumn(table.name, c))) return e;
        } else if (!d.sameType(it->second, c.type)) {
            if (!d.canModifyColumn()) rebuild = true;
            else if (auto e = run(s, d.modifyColumn(table.name, c))) return e;
        }
    }
    if (rebuild) {
        // Read again because `have` predates the columns just added; the copy list is built from
        // this map.
        auto now = existingColumns(s, table.name);
        if (!now) return now.error();
        if (auto e = rebuildTable(s, table, *now)) return e;
    }
    // Must follow the rebuild: dropping the old table dropped its indexes too.
    return createMissingIndexes(s, table);
}

utils::Error RunMigrations(Session& s, const std::vector<Migration>& migrations) {
    const TableDef record{std::string(kMigrationsTable), {{"id", "varchar(255)", "", true}}, {}};
    auto exists = TableExists(s, record.name);
    if (!exists) return exists.error();
    if (!*exists)
        if (auto e = run(s, s.dialect().createTable(record))) return e;

    // Loaded once and not extended in the loop, so an id must occur only once in `migrations`; a
    // repeated one would run again.
    auto applied = s.pluck<std::string>(Query::table(kMigrationsTable).select(s.dialect().quote("id")));
    if (!applied) return applied.error();
    for (const auto& m : migrations) {
        if (std::find(applied->begin(), applied->end(), m.id) != applied->end()) continue;
        if (auto e = m.run(s)) return e;
        // Recorded only after the run succeeded. If this insert fails, the migration's work stays
        // but the next call runs it again.
        auto rec = s.exec(Cond("INSERT INTO " + s.dialect().quote(kMigrationsTable) + " (" +
                                   s.dialect().quote("id") + ") VALUES (?)",
                               m.id));
        if (!rec) return rec.error();
    }
    return {};
}

}  // namespace db
