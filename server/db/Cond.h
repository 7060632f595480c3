#pragma once
// SQL fragments with "?" placeholders and their arguments. Conditions compose with AND/OR and
// are rendered once, at statement build time, into named placeholders ":p0", ":p1", … so that
// no argument text ever becomes SQL.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/Value.h"

namespace db {

// A statement ready to run: SQL with ":pN" placeholders and the values for p0, p1, …
struct Bound {
    std::string sql;
    std::vector<Value> params;
};

class Cond {
public:
    Cond() = default;
    // `sql` holds one "?" per argument; a list argument stands for a comma-separated list.
    template <class... A>
    explicit Cond(std::string sql, const A&... args) : sql_(std::move(sql)), args_{Arg(args)...} {
        check();
    }
    Cond(std::string sql, std::vector<Arg> args) : sql_(std::move(sql)), args_(std::move(args)) { check(); }

    // "(a) AND (b) …" / "(a) OR (b) …"; empty parts are skipped; no parts gives an empty Cond.
    static Cond all(const std::vector<Cond>& parts);
    static Cond any(const std::vector<Cond>& parts);

    bool empty() const { return sql_.empty(); }
    const std::string& sql() const { return sql_; }
    const std::vector<Arg>& args() const { return args_; }

    // Appends this fragment to `out`, numbering placeholders from out.params.size().
    void renderInto(Bound& out) const;
    Bound render() const;

private:
    void check() const;  // the number of "?" must equal the number of arguments
    std::string sql_;
    std::vector<Arg> args_;
};

}  // namespace db
