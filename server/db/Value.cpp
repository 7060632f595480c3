/*
 * Renders a bound value as short text for the SQL log; a 70-byte string shows its first 64 bytes
 * and an ellipsis, in quotes that are not escaped inside.
 */
#include "db/Value.h"

namespace db {

std::string describeValue(const Value& v) {
    constexpr std::size_t kMaxShown = 64;
    struct Visitor {
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return std::to_string(d); }
        std::string operator()(const std::string& s) const {
            if (s.size() <= kMaxShown) return "'" + s + "'";
            return "'" + s.substr(0, kMaxShown) + "…'";
        }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace db
