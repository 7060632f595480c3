/*
 * Leases a pooled connection when the first statement needs it and runs statements through query()
 * for rows and exec() for changes. Both bind through Uses, log the timed statement and turn
 * exceptions into error values. The count, insert and update helpers build SQL on top of them.
 * transaction() sends its begin, savepoint and rollback statements through exec() too and tracks
 * nesting in depth_, which must be 0 for the connection to be given back as reusable.
 */
#include "db/Session.h"

#include <chrono>
#include <deque>
#include <exception>

#include <soci/soci.h>

#include "db/Connection.h"
#include "db/Database.h"

namespace db {

Session::Session(std::shared_ptr<Database> owner) : owner_(std::move(owner)) {}
// Defined here, where Connection is complete, since the header only forward-declares it. The
// source keeps its depth_, but with a null conn_ its destructor releases nothing.
Session::Session(Session&&) noexcept = default;

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        if (conn_) owner_->release(std::move(conn_), depth_ == 0);
        owner_ = std::move(other.owner_);
        conn_ = std::move(other.conn_);
        depth_ = std::exchange(other.depth_, 0);
    }
    return *this;
}

Session::~Session() {
    // A connection still inside a transaction (an abandoned session) is not reused.
    if (conn_) owner_->release(std::move(conn_), depth_ == 0);
}

const Dialect& Session::dialect() const { return owner_->dialect(); }

// Leases once and then reuses conn_, which keeps the statements of a transaction on one
// connection. `err` is written only when nullptr is returned.
Connection* Session::connection(utils::Error& err) {
    if (!conn_) {
        auto c = owner_->acquire();
        if (!c) {
            err = c.error();
            return nullptr;
        }
        conn_ = std::move(*c);
    }
    return conn_.get();
}

// Statements run directly on the returned session skip the observer, the log and the suspect flag,
// and a transaction begun there is not counted in depth_.
soci::session& Session::raw() {
    utils::Error err;
    Connection* c = connection(err);
    if (!c) throw std::runtime_error(err.text());
    return *c->sql;
}

namespace {

// Keeps bound values alive while a statement runs and hands them to SOCI. Placeholders are
// ":p0", ":p1", … each used once in that order, so values bind by position (binding by name
// costs a search through all names per value).
class Uses {
public:
    void bind(soci::statement& st, const std::vector<Value>& params) {
        for (const Value& v : params) {
            soci::indicator& ind = inds_.emplace_back(soci::i_ok);
            if (const auto* s = std::get_if<std::string>(&v)) {
                st.exchange(soci::use(texts_.emplace_back(*s), ind));
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                st.exchange(soci::use(ints_.emplace_back(*n), ind));
            } else if (const auto* d = std::get_if<double>(&v)) {
                st.exchange(soci::use(reals_.emplace_back(*d), ind));
            } else {
                // NULL still needs a typed slot, so an empty text is bound and the indicator makes
                // it NULL.
                ind = soci::i_null;
                st.exchange(soci::use(texts_.emplace_back(), ind));
            }
        }
    }

private:
    // SOCI keeps references to these elements; emplace_back on a deque leaves existing ones in
    // place, where a growing vector would move them.
    std::deque<std::string> texts_;
    std::deque<long long> ints_;
    std::deque<double> reals_;
    std::deque<soci::indicator> inds_;
};

// The database's own message, without the SOCI backend's "sqlite3_statement_backend::loadOne: ".
std::string errorText(const std::exception& e) {
    const auto* se = dynamic_cast<const soci::soci_error*>(&e);
    std::string text = se ? se->get_error_message() : e.what();
    // The prefix is cut only if "::" comes before the first ": " and no space precedes that colon:
    // "x::loadOne: no such table: t" becomes "no such table: t", while "near y: a::b" stays whole.
    const auto scope = text.find("::");
    const auto colon = text.find(": ");
    if (scope != std::string::npos && colon != std::string::npos && scope < colon &&
        text.find(' ') > colon)
        text.erase(0, colon + 2);
    return text;
}

}  // namespace

utils::Error Session::query(const Bound& b, const std::vector<CellKind>& kinds,
                            const std::function<void(std::vector<Cell>&)>& onRow) {
    utils::Error err;
    Connection* c = connection(err);
    if (!c) return err;
    if (owner_->options().observer) owner_->options().observer(b);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t rows = 0;
    std::string failure;
    try {
        const std::size_t n = kinds.size();
        // SOCI writes each fetched row into these buffers by reference, so they are sized up front
        // and declared before `st` to outlive it.
        std::vector<std::string> texts(n);
        std::vector<long long> ints(n);
        std::vector<double> reals(n);
        std::vector<soci::indicator> inds(n);
        Uses uses;
        soci::statement st(*c->sql);
        for (std::size_t i = 0; i < n; ++i) {
            switch (kinds[i]) {
                case CellKind::Text: st.exchange(soci::into(texts[i], inds[i])); break;
                case CellKind::Int: st.exchange(soci::into(ints[i], inds[i])); break;
                case CellKind::Real: st.exchange(soci::into(reals[i], inds[i])); break;
            }
        }
        uses.bind(st, b.params);
        st.alloc();
        st.prepare(dialect().wireText(b.sql));
        st.define_and_bind();
        // Runs without fetching, so the first fetch() below delivers the first row instead of
        // skipping it.
        st.execute(false);
        std::vector<Cell> cells(n);
        while (st.fetch()) {
            ++rows;
            for (std::size_t i = 0; i < n; ++i) {
                Cell& cell = cells[i];
                // For a NULL number, cell.i or cell.d still gets whatever the buffer holds, so
                // readers must check cell.null first.
                cell.null = inds[i] == soci::i_null;
                switch (kinds[i]) {
                    case CellKind::Text: cell.text = cell.null ? std::string() : std::move(texts[i]); break;
                    case CellKind::Int: cell.i = ints[i]; break;
                    case CellKind::Real: cell.d = reals[i]; break;
                }
            }
            onRow(cells);
        }
    } catch (const std::exception& e) {
        failure = errorText(e);
        // A std::exception thrown by onRow ends up here too and is reported like a database error.
        c->suspect = true;
    }
    logStatement(owner_->logLevel(), b, std::chrono::steady_clock::now() - start, rows, failure);
    if (!failure.empty()) return utils::Error::plain(failure);
    return {};
}

utils::Result<std::int64_t> Session::exec(const Cond& statement) { return exec(statement.render()); }

utils::Result<std::int64_t> Session::exec(const Bound& b) {
    utils::Error err;
    Connection* c = connection(err);
    if (!c) return err;
    if (owner_->options().observer) owner_->options().observer(b);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t affected = 0;
    std::string failure;
    try {
        Uses uses;
        soci::statement st(*c->sql);
        uses.bind(st, b.params);
        st.alloc();
        st.prepare(dialect().wireText(b.sql));
        st.define_and_bind();
        st.execute(true);
        affected = st.get_affected_rows();
    } catch (const std::exception& e) {
        failure = errorText(e);
        c->suspect = true;
    }
    logStatement(owner_->logLevel(), b, std::chrono::steady_clock::now() - start, affected, failure);
    if (!failure.empty()) return utils::Error::plain(failure);
    return affected;
}

// query() has already logged this statement as a success with zero rows; this adds a second entry
// that carries the error.
utils::Error Session::notFound(const Bound& statement) {
    logStatement(owner_->logLevel(), statement, {}, 0, ErrRecordNotFound().text());
    return ErrRecordNotFound();
}

utils::Result<std::int64_t> Session::count(const Query& q) {
    std::int64_t n = 0;
    auto err = query(q.countSql(dialect()), {CellKind::Int}, [&](std::vector<Cell>& cells) { n = cells[0].i; });
    if (err) return err;
    return n;
}

// `values` is row-major: row r, column k sits at r * cols + k. The values are moved out, so the
// caller must not read them afterwards.
utils::Error Session::insertRows(std::string_view table, const std::vector<std::string>& columns,
                                 std::vector<Value>& values, std::size_t rowCount) {
    const std::size_t cols = columns.size();
    constexpr std::size_t kMaxRowsPerStatement = 1000;
    // With a limit of 999 parameters and 7 columns, 142 rows fit, so 300 rows go out as 142, 142
    // and 16. At least one row is sent even if the columns alone exceed the limit.
    const std::size_t perStatement =
        std::max<std::size_t>(1, std::min(kMaxRowsPerStatement, dialect().maxParams() / cols));
    std::string head = "INSERT INTO " + dialect().quote(table) + " (";
    for (std::size_t i = 0; i < cols; ++i) head += (i ? ", " : "") + dialect().quote(columns[i]);
    head += ") VALUES ";

    auto insertAll = [&](Session& s) -> utils::Error {
        for (std::size_t from = 0; from < rowCount; from += perStatement) {
            const std::size_t to = std::min(rowCount, from + perStatement);
            Bound b;
            b.sql.reserve(head.size() + (to - from) * cols * 7);
            b.sql = head;
            b.params.reserve((to - from) * cols);
            for (std::size_t r = from; r < to; ++r) {
                b.sql += r == from ? "(" : ", (";
                for (std::size_t k = 0; k < cols; ++k) {
                    if (k) b.sql += ',';
                    // Numbering follows b.params, so it restarts at :p0 in each statement and
                    // matches the positional binding in Uses.
                    b.sql += ":p" + std::to_string(b.params.size());
                    b.params.push_back(std::move(values[r * cols + k]));
                }
                b.sql += ')';
            }
            auto res = s.exec(b);
            if (!res) return res.error();
        }
        return {};
    };
    // A single statement is atomic by itself; several need the transaction so that a late failure
    // undoes the earlier chunks.
    if (rowCount <= perStatement) return insertAll(*this);
    return transaction(insertAll);
}

utils::Error Session::updateColumns(std::string_view table, std::string_view key, Value keyValue,
                                    const std::vector<std::string_view>& columns,
                                    std::vector<Value> values) {
    const auto* keyText = std::get_if<std::string>(&keyValue);
    // A NULL or empty-text key is refused first, even when `columns` is empty.
    if (std::holds_alternative<std::monostate>(keyValue) || (keyText && keyText->empty()))
        return ErrWhereRequired();
    if (columns.empty()) return {};
    Bound b;
    b.sql = "UPDATE " + dialect().quote(table) + " SET ";
    // values[i] belongs to columns[i]. Two columns take :p0 and :p1 and the key then takes :p2,
    // the order in which Uses binds.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        b.sql += (i ? ", " : "") + dialect().quote(columns[i]) + " = :p" + std::to_string(i);
        b.params.push_back(std::move(values[i]));
    }
    b.sql += " WHERE " + dialect().quote(key) + " = :p" + std::to_string(b.params.size());
    b.params.push_back(std::move(keyValue));
    auto r = exec(b);
    return r ? utils::Error{} : r.error();
}

utils::Error Session::transaction(const std::function<utils::Error(Session&)>& body) {
    // The outermost call sees level 0 and begins a transaction; a call inside its body sees 1 and
    // sets savepoint 1.
    const int level = depth_;
    const std::string begin = level == 0 ? dialect().beginTransaction() : Dialect::savepoint(level);
    if (auto r = exec(Bound{begin, {}}); !r) return r.error();
    ++depth_;
    // Results are discarded so that the caller gets the original error, not one from the rollback.
    // Rolling back to a savepoint leaves it defined, hence the release after it.
    auto undo = [&] {
        depth_ = level;
        if (level == 0) {
            (void)exec(Bound{"ROLLBACK", {}});
        } else {
            (void)exec(Bound{Dialect::rollbackToSavepoint(level), {}});
            (void)exec(Bound{Dialect::releaseSavepoint(level), {}});
        }
    };
    utils::Error err;
    try {
        err = body(*this);
    } catch (...) {
        undo();
        throw;
    }
    if (err) {
        undo();
        return err;
    }
    depth_ = level;
    auto done = exec(Bound{level == 0 ? std::string("COMMIT") : Dialect::releaseSavepoint(level), {}});
    // A failed COMMIT or release can leave the work pending, so it is rolled back and the first
    // error returned.
    if (!done) {
        ++depth_;
        undo();
        return done.error();
    }
    return {};
}

}  // namespace db
