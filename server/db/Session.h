#pragma once
// A session is one leased connection of the pool, taken for one service call (core::DBS()) and
// given back when it goes out of scope. It is not shared between threads. Transactions nest:
// the outer level is a real transaction, inner levels are savepoints on the same connection.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Cond.h"
#include "db/Dialect.h"
#include "db/Errors.h"
#include "db/Log.h"
#include "db/Query.h"
#include "db/Record.h"
#include "db/Schema.h"
#include "utils/Error.h"

namespace soci { class session; }

namespace db {

class Database;
struct Connection;

template <class T>
Query tableOf() { return Query::table(T::TableName()); }

class Session {
public:
    Session(Session&&) noexcept;
    Session& operator=(Session&&) noexcept;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    const Dialect& dialect() const;
    Engine engine() const { return dialect().engine(); }

    // ---- plain statements ------------------------------------------------------------
    // Runs one statement; gives the number of rows it changed.
    utils::Result<std::int64_t> exec(const Cond& statement);
    utils::Result<std::int64_t> exec(const Bound& statement);
    // Runs a query and hands each row to `onRow` (cells of the kinds asked for).
    utils::Error query(const Bound& statement, const std::vector<CellKind>& kinds,
                       const std::function<void(std::vector<Cell>&)>& onRow);

    // ---- reads -----------------------------------------------------------------------
    template <class T> utils::Result<std::vector<T>> find(const Query& q);
    // The first row (by primary key unless `q` orders); none is ErrRecordNotFound().
    template <class T> utils::Result<T> first(Query q);
    utils::Result<std::int64_t> count(const Query& q);
    // Values of a query that selects exactly one column (V: std::string or std::int64_t).
    template <class V> utils::Result<std::vector<V>> pluck(const Query& q);
    // Rows of a query whose first column is a key text followed by the record's columns.
    template <class T> utils::Result<std::vector<std::pair<std::string, T>>> findKeyed(const Bound& q);

    // ---- writes ----------------------------------------------------------------------
    // Inserts every column. A false boolean whose column declares a default takes the
    // default, in the table and in `rec`.
    template <class T> utils::Error create(T& rec);
    // Inserts all rows with multi-row INSERTs, as few as the parameter limit allows; when more
    // than one statement is needed they run in one transaction (all rows or none).
    template <class T> utils::Error createMany(std::vector<T>& recs);
    // Writes exactly the named columns of the row whose primary key is rec's; false, zero and
    // empty values included. A statement that changes no row is no error.
    template <class T> utils::Error update(const T& rec, const std::vector<std::string_view>& columns);
    // Deletes the rows of T's table matching `where`; an empty condition is refused.
    template <class T> utils::Error deleteWhere(const Cond& where);

    // ---- transactions ----------------------------------------------------------------
    // Runs `body` in a transaction (a savepoint when one is open): an error returned (or an
    // exception thrown) by the body undoes it and is handed back; success commits/releases.
    utils::Error transaction(const std::function<utils::Error(Session&)>& body);
    int transactionDepth() const { return depth_; }

    // The underlying SOCI session (leases the connection on first use; throws when it cannot).
    soci::session& raw();

private:
    friend class Database;
    explicit Session(std::shared_ptr<Database> owner);
    Connection* connection(utils::Error& err);
    utils::Error notFound(const Bound& statement);  // logs it as an error, gives ErrRecordNotFound
    utils::Error insertRows(std::string_view table, const std::vector<std::string>& columns,
                            std::vector<Value>& values, std::size_t rowCount);
    utils::Error updateColumns(std::string_view table, std::string_view key, Value keyValue,
                               const std::vector<std::string_view>& columns,
                               std::vector<Value> values);

    std::shared_ptr<Database> owner_;
    std::unique_ptr<Connection> conn_;
    int depth_ = 0;
};

// ---- template definitions ------------------------------------------------------------

template <class T>
utils::Result<std::vector<T>> Session::find(const Query& q) {
    std::vector<T> out;
    auto err = query(q.selectSql(dialect(), columnNames<T>()), cellKinds<T>(),
                     [&](std::vector<Cell>& cells) { readRow(out.emplace_back(), cells); });
    if (err) return err;
    return out;
}

template <class T>
utils::Result<T> Session::first(Query q) {
    if (!q.hasOrder()) {
        std::string key = "id";
        if constexpr (HasSchema<T>) key = T::Schema().primaryKey().name;
        q.order(q.alias().empty() ? dialect().quote(key) : q.alias() + "." + dialect().quote(key));
    }
    q.limit(1);
    const Bound b = q.selectSql(dialect(), columnNames<T>());
    std::optional<T> row;
    auto err = query(b, cellKinds<T>(), [&](std::vector<Cell>& cells) {
        if (!row) readRow(row.emplace(), cells);
    });
    if (err) return err;
    if (!row) return notFound(b);
    return std::move(*row);
}

template <class V>
utils::Result<std::vector<V>> Session::pluck(const Query& q) {
    static_assert(std::is_same_v<V, std::string> || std::is_same_v<V, std::int64_t>);
    std::vector<V> out;
    const CellKind kind = std::is_same_v<V, std::string> ? CellKind::Text : CellKind::Int;
    auto err = query(q.selectSql(dialect(), {}), {kind}, [&](std::vector<Cell>& cells) {
        V v{};
        detail::Codec<V>::read(v, cells[0]);
        out.push_back(std::move(v));
    });
    if (err) return err;
    return out;
}

template <class T>
utils::Result<std::vector<std::pair<std::string, T>>> Session::findKeyed(const Bound& q) {
    std::vector<std::pair<std::string, T>> out;
    std::vector<CellKind> kinds{CellKind::Text};
    kinds.insert(kinds.end(), cellKinds<T>().begin(), cellKinds<T>().end());
    auto err = query(q, kinds, [&](std::vector<Cell>& cells) {
        auto& row = out.emplace_back();
        detail::Codec<std::string>::read(row.first, cells[0]);
        readRow(row.second, cells, 1);
    });
    if (err) return err;
    return out;
}

namespace detail {
// The insert rule for booleans: false with a declared column default takes that default.
template <class T>
void applyBoolDefaults(T& rec) {
    if constexpr (HasSchema<T>) {
        const TableDef& schema = T::Schema();
        forEachColumn(rec, [&](std::string_view name, auto& m) {
            if constexpr (std::is_same_v<MemberType<decltype(m)>, bool>) {
                const ColumnDef* c = schema.column(name);
                if (!m && c && !c->defaultValue.empty()) m = c->defaultValue != "0";
            }
        });
    }
}
}  // namespace detail

template <class T>
utils::Error Session::create(T& rec) {
    detail::applyBoolDefaults(rec);
    std::vector<Value> values;
    appendValues(rec, values);
    return insertRows(T::TableName(), columnNames<T>(), values, 1);
}

template <class T>
utils::Error Session::createMany(std::vector<T>& recs) {
    if (recs.empty()) return {};
    std::vector<Value> values;
    values.reserve(recs.size() * columnNames<T>().size());
    for (auto& r : recs) {
        detail::applyBoolDefaults(r);
        appendValues(r, values);
    }
    return insertRows(T::TableName(), columnNames<T>(), values, recs.size());
}

template <class T>
utils::Error Session::update(const T& rec, const std::vector<std::string_view>& columns) {
    std::string key = "id";
    if constexpr (HasSchema<T>) key = T::Schema().primaryKey().name;
    std::vector<Value> values;
    for (auto c : columns) {
        bool found = false;
        values.push_back(columnValue(rec, c, &found));
        if (!found) return utils::Error::plain("unknown column " + std::string(c));
    }
    return updateColumns(T::TableName(), key, columnValue(rec, key), columns, std::move(values));
}

template <class T>
utils::Error Session::deleteWhere(const Cond& where) {
    if (where.empty()) return ErrWhereRequired();
    Bound b;
    b.sql = "DELETE FROM " + dialect().quote(T::TableName()) + " WHERE ";
    where.renderInto(b);
    auto r = exec(b);
    return r ? utils::Error{} : r.error();
}

}  // namespace db
