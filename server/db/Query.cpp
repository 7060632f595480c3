/*
 * Collects the parts of a SELECT through chained setters and renders them to SQL text plus bound
 * values on request. selectSql and countSql share renderFromWhere, so a page and its total count
 * see the same joins and conditions. Rendering leaves the query unchanged, so one object can serve
 * both.
 */
#include "db/Query.h"

#include "db/Dialect.h"

namespace db {

Query Query::table(std::string_view name) {
    Query q;
    q.table_ = std::string(name);
    return q;
}

Query Query::from(std::string expression) {
    Query q;
    q.fromExpr_ = std::move(expression);
    return q;
}

Query& Query::select(std::string columns) { select_ = std::move(columns); return *this; }
Query& Query::qualify(std::string alias) { alias_ = std::move(alias); return *this; }
Query& Query::where(Cond c) {
    // An empty condition would render as "()", so it is dropped; if all are empty, no WHERE is
    // written.
    if (!c.empty()) where_.push_back(std::move(c));
    return *this;
}
Query& Query::order(std::string orderBy) { order_ = std::move(orderBy); return *this; }
Query& Query::limit(std::int64_t n) { limit_ = n; return *this; }
Query& Query::offset(std::int64_t n) { offset_ = n; return *this; }

std::string Query::fromSql(const Dialect& d) const {
    return table_.empty() ? fromExpr_ : d.quote(table_);
}

void Query::renderFromWhere(const Dialect& d, Bound& out) const {
    out.sql += " FROM " + fromSql(d);
    // Joins render before conditions so that their values precede the WHERE values, matching the
    // order of the "?" marks.
    for (const auto& j : joins_) {
        out.sql += ' ';
        j.renderInto(out);
    }
    if (where_.empty()) return;
    out.sql += " WHERE ";
    for (std::size_t i = 0; i < where_.size(); ++i) {
        if (i) out.sql += " AND ";
        // Parentheses keep a condition whole: "a = ? OR b = ?" joined to another by AND would
        // otherwise bind differently.
        out.sql += '(';
        where_[i].renderInto(out);
        out.sql += ')';
    }
}

Bound Query::selectSql(const Dialect& d, const std::vector<std::string>& defaultColumns) const {
    Bound b;
    b.sql = "SELECT ";
    if (!select_.empty()) {
        b.sql += select_;
    } else {
        for (std::size_t i = 0; i < defaultColumns.size(); ++i) {
            if (i) b.sql += ", ";
            if (!alias_.empty()) b.sql += alias_ + ".";
            b.sql += d.quote(defaultColumns[i]);
        }
    }
    renderFromWhere(d, b);
    if (!order_.empty()) b.sql += " ORDER BY " + order_;
    // A limit of 0 is written and yields no rows; only a negative one means unlimited.
    if (limit_ >= 0) b.sql += " LIMIT " + std::to_string(limit_);
    if (offset_ > 0) {
        if (limit_ < 0) b.sql += " LIMIT " + d.noLimit();
        b.sql += " OFFSET " + std::to_string(offset_);
    }
    return b;
}

Bound Query::countSql(const Dialect& d) const {
    Bound b;
    b.sql = "SELECT COUNT(*)";
    renderFromWhere(d, b);
    return b;
}

}  // namespace db
