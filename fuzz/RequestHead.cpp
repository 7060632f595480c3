// A request as bytes from the socket, through everything the server does before a handler runs:
// the parser (head, body, chunked trailer), target splitting and percent-decoding, the route
// match with path parameters, and the query and cookie readers.
#include <string>
#include <string_view>

#include <boost/beast/http/error.hpp>

#include "FuzzEntry.h"
#include "http/RequestParser.h"
#include "http/RequestTarget.h"
#include "http/Router.h"
#include "http/UrlCoding.h"

namespace fuzz {
namespace {

const http::Router& routes() {
    static http::Router* router = [] {
        auto* r = new http::Router;
        auto noop = [](http::Context&) {};
        r->handle("GET", "/api/resource/info/:resourceId", noop);
        r->handle("GET", "/api/performer/dataList/:a/:b/:page/:limit", noop);
        r->handle("POST", "/api/resource/create", noop, http::RouteOptions::body(http::kDataUrlBodyLimit));
        r->handle("GET", "/api/resource/fixed", noop);
        r->handlePrefix("GET", "/api/resCoverPoster", noop);
        return r;
    }();
    return *router;
}

// What a prefix handler is given: no empty, "." or ".." segment, no leading "/".
bool isCleanRelativePath(std::string_view path) {
    if (path.empty()) return true;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = path.find('/', start);
        std::string_view segment = path.substr(start, slash - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

}  // namespace

int requestHead(const std::uint8_t* data, std::size_t size) {
    http::Request req;
    http::RequestParser parser(req);
    parser.body_limit(boost::none);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    boost::beast::error_code ec;
    // Fed in two pieces, as a socket might deliver it.
    const std::size_t cut = size / 3;
    std::size_t used = 0;
    for (std::string_view piece : {input.substr(0, cut), input}) {
        while (used < piece.size() && !parser.is_done()) {
            std::size_t n = parser.put(boost::asio::buffer(piece.data() + used, piece.size() - used), ec);
            if (ec == boost::beast::http::error::need_more) {
                ec = {};
                break;
            }
            if (ec) return 0;
            used += n;
            parser.body().clear();
        }
    }
    if (!parser.is_header_done()) return 0;
    FUZZ_CHECK(req.target.size() <= http::kRequestHeadLimit);
    if (!http::splitTarget(req)) return 0;
    FUZZ_CHECK(req.path == "*" || (!req.path.empty() && req.path.front() == '/'));
    http::Router::Match match = routes().match(req);
    for (const auto& [name, value] : req.pathParams)
        if (name == "*") FUZZ_CHECK(isCleanRelativePath(value));
    (void)match.options();
    for (const auto& [key, value] : http::parseQuery(req.rawQuery)) (void)req.query(key);
    (void)req.cookie("adminToken");
    return 0;
}

}  // namespace fuzz

TROVIX_FUZZ_ENTRY(fuzz::requestHead)
