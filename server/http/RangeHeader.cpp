/*
 * Reduces a Range header to one of three outcomes for a file of the given size. Each list item is
 * parsed and clipped to the file; a syntax error in one item makes the whole header Invalid, while
 * an item lying outside the file is merely dropped.
 */
#include "http/RangeHeader.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "http/HeaderParams.h"

namespace http {
namespace {

// The entire text must be digits; signs, trailing characters and values beyond 64 bits give
// nothing.
std::optional<std::uint64_t> parseDigits(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

RangeResult parseRange(std::string_view header, std::uint64_t size) {
    std::size_t eq = header.find('=');
    if (eq == std::string_view::npos || !equalsIgnoreCase(trimBlanks(header.substr(0, eq)), "bytes")) return Whole{};
    std::vector<ByteRange> satisfiable;
    bool any = false;
    for (std::string_view item : splitList(header.substr(eq + 1), ',')) {
        if (item.empty()) continue;
        any = true;
        std::size_t dash = item.find('-');
        if (dash == std::string_view::npos) return Invalid{};
        std::string_view first = trimBlanks(item.substr(0, dash)), last = trimBlanks(item.substr(dash + 1));
        if (first.empty()) {  // the last N bytes
            auto n = parseDigits(last);
            if (!n) return Invalid{};
            // For size 100, "-30" gives start 70 and length 30, and "-500" is clipped to the whole
            // file.
            std::uint64_t len = std::min(*n, size);
            if (len == 0) continue;  // nothing to send (also every suffix of an empty file)
            satisfiable.push_back({size - len, len});
            continue;
        }
        auto start = parseDigits(first);
        if (!start) return Invalid{};
        // For an empty file this wraps to the largest value, but the start check below then drops
        // the item before end is used.
        std::uint64_t end = size - 1;
        if (!last.empty()) {
            auto e = parseDigits(last);
            if (!e || *e < *start) return Invalid{};
            // Both ends are inclusive: for size 100, "90-200" ends at 99 and has length 10.
            end = std::min(*e, size - 1);
        }
        if (*start >= size) continue;
        satisfiable.push_back({*start, end - *start + 1});
    }
    if (!any || satisfiable.empty()) return Invalid{};
    // Only ranges that survived count, so "bytes=0-9,500-600" on 100 bytes still yields the single
    // range 0-9.
    if (satisfiable.size() > 1) return Whole{};
    return satisfiable.front();
}

}  // namespace http
