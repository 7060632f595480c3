#pragma once
// A small SELECT builder: FROM, joins, AND-ed conditions, order, limit and offset. Conditions
// and joins are code-written fragments with "?" placeholders; client values only ever travel as
// arguments. Sort keys chosen by a client must be mapped through a fixed table before order().
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Cond.h"

namespace db {

class Dialect;

class Query {
public:
    // A table name (quoted when rendered) …
    static Query table(std::string_view name);
    // … or a FROM expression used as written ("resourcesDramaSeries AS t").
    static Query from(std::string expression);

    Query& select(std::string columns);       // default: the columns of the record read
    Query& qualify(std::string alias);        // prefix for the default columns ("t" → t.id, …)
    template <class... A>
    Query& join(std::string clause, const A&... args) { joins_.emplace_back(std::move(clause), args...); return *this; }
    template <class... A>
    Query& where(std::string cond, const A&... args) { return where(Cond(std::move(cond), args...)); }
    Query& where(Cond c);
    Query& order(std::string orderBy);
    Query& limit(std::int64_t n);             // n < 0: no limit
    Query& offset(std::int64_t n);            // n < 1: no offset

    bool hasOrder() const { return !order_.empty(); }
    bool hasSelect() const { return !select_.empty(); }
    const std::string& alias() const { return alias_; }

    // SELECT <columns> FROM … WHERE … ORDER BY … LIMIT … OFFSET …
    // `defaultColumns` are the record's column names, used unless select() was given.
    Bound selectSql(const Dialect& d, const std::vector<std::string>& defaultColumns) const;
    // SELECT COUNT(*) under the same joins and conditions (no order, limit or offset).
    Bound countSql(const Dialect& d) const;
    // The FROM target and the WHERE text, for DELETE/UPDATE built elsewhere.
    std::string fromSql(const Dialect& d) const;
    const std::vector<Cond>& conditions() const { return where_; }

private:
    void renderFromWhere(const Dialect& d, Bound& out) const;
    std::string table_;  // quoted when rendered
    std::string fromExpr_;
    std::string select_;
    std::string alias_;
    std::vector<Cond> joins_;
    std::vector<Cond> where_;
    std::string order_;
    std::int64_t limit_ = -1;
    std::int64_t offset_ = 0;
};

}  // namespace db
