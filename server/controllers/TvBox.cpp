/*
 * Answers the TV-box feed with plain JSON documents instead of the usual envelope. Both handlers
 * pass the request's Host header to the processor, and both answers go through one helper that
 * orders the keys.
 */
#include "controllers/TvBox.h"

#include <charconv>

#include "processors/TvBox.h"
#include "response/Response.h"

namespace controllers {

namespace {

// A missing parameter and an empty one look the same to the callers.
std::string query(const http::Context& c, std::string_view name) { return c.req.query(name).value_or(""); }

// The first non-empty of two query values.
std::string queryEither(const http::Context& c, std::string_view name, std::string_view alternative) {
    std::string v = query(c, name);
    return v.empty() ? query(c, alternative) : v;
}

// "pg": 1 when absent, malformed, below 1, or so large that the rows before the page cannot
// be counted (a page of `pageSize` rows).
std::int64_t pageOf(const http::Context& c, std::int64_t pageSize) {
    const std::string text = query(c, "pg");
    std::int64_t v = 0, before = 0;
    // from_chars stops at the first character it cannot use, so the end pointer is compared as
    // well: "12x" gives 12 but is refused.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    const bool read = ec == std::errc() && end == text.data() + text.size() && v >= 1;
    // The test of read comes first so that v - 1 is never formed from a value below 1. With 20
    // rows a page, pg=3 leaves 40 rows before it and is kept.
    return read && !__builtin_mul_overflow(v - 1, pageSize, &before) ? v : 1;
}

std::vector<std::string> splitIds(const std::string& ids) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const auto comma = ids.find(',', start);
        // Without a further comma the count is huge and substr cuts it at the end of the text.
        // Empty parts are kept: "7,,9" gives "7", "" and "9".
        out.push_back(ids.substr(start, comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

void answer(http::Context& c, int status, const boost::json::value& doc) {
    response::JSON(status, processors::TVBox::sortKeys(doc), c);
}

}  // namespace

void TVBox::Home(http::Context& c) { answer(c, 200, processors::TVBox{}.Home(c.req.header("Host"))); }

void TVBox::Videos(http::Context& c) {
    const std::string host = c.req.header("Host");
    const std::string ids = query(c, "ids");
    // A non-empty ids wins: the filters and the page number are then not read at all.
    auto doc = ids.empty() ? processors::TVBox{}.Videos(host, queryEither(c, "t", "type"),
                                                        queryEither(c, "wd", "search"),
                                                        pageOf(c, processors::TVBox_PageSize),
                                                        processors::TVBox_PageSize)
                           : processors::TVBox{}.VideoDetail(host, splitIds(ids));
    // Failures have their own form here, status 500 with a single "error" member.
    if (!doc) return answer(c, 500, boost::json::object{{"error", doc.error().text()}});
    answer(c, 200, *doc);
}

}  // namespace controllers
