/*
 * Joins SQL fragments and turns their "?" marks into numbered placeholders. Arguments are matched
 * to marks purely by position, so joining keeps text and arguments in the same order, and
 * rendering walks both together.
 */
#include "db/Cond.h"

#include <algorithm>
#include <stdexcept>

namespace db {

namespace {

Cond join(const std::vector<Cond>& parts, std::string_view op) {
    std::vector<const Cond*> used;
    for (const auto& p : parts)
        if (!p.empty()) used.push_back(&p);
    if (used.empty()) return {};
    // A single part comes back without parentheses; two give "(a = ?) AND (b = ?)", which keeps an
    // OR inside a part from regrouping.
    if (used.size() == 1) return *used.front();
    std::string sql;
    std::vector<Arg> args;
    for (const Cond* p : used) {
        if (!sql.empty()) sql += op;
        sql += "(" + p->sql() + ")";
        args.insert(args.end(), p->args().begin(), p->args().end());
    }
    return Cond(std::move(sql), std::move(args));
}

}  // namespace

Cond Cond::all(const std::vector<Cond>& parts) { return join(parts, " AND "); }
Cond Cond::any(const std::vector<Cond>& parts) { return join(parts, " OR "); }

void Cond::check() const {
    // Counts every "?", even one inside a quoted literal.
    const auto marks = static_cast<std::size_t>(std::count(sql_.begin(), sql_.end(), '?'));
    if (marks != args_.size())
        throw std::logic_error("SQL fragment has " + std::to_string(marks) + " placeholders but " +
                               std::to_string(args_.size()) + " arguments: " + sql_);
}

void Cond::renderInto(Bound& out) const {
    out.sql.reserve(out.sql.size() + sql_.size() + args_.size() * 4);
    std::size_t next = 0;
    auto placeholder = [&](Value v) {
        // The number is the count of values already in out: after one value, a list of two becomes
        // ":p1,:p2".
        out.sql += ":p" + std::to_string(out.params.size());
        out.params.push_back(std::move(v));
    };
    for (char c : sql_) {
        if (c != '?') {
            out.sql += c;
            continue;
        }
        // Stays in range because check() matched the counts at construction.
        const Arg& a = args_[next++];
        if (!a.isList) {
            placeholder(a.value);
        } else if (a.list.empty()) {
            out.sql += "NULL";  // "x IN (NULL)" is never true: an empty list matches nothing
        } else {
            for (std::size_t i = 0; i < a.list.size(); ++i) {
                if (i) out.sql += ',';
                placeholder(a.list[i]);
            }
        }
    }
}

Bound Cond::render() const {
    Bound b;
    renderInto(b);
    return b;
}

}  // namespace db
