#pragma once
// What a route accepts as a request body, and what its answers carry. The server learns it from
// the route found for the request line, before any byte of the body is read: a body over the
// route's limit, or a multipart body on a route that takes no uploads, is refused unread.
#include <cstddef>
#include <cstdint>

namespace http {

class Context;

// The body limit of a route that declares none: enough for any JSON request.
inline constexpr std::size_t kDefaultBodyLimit = 1 << 20;
// For routes where a cover or a photo arrives inside the JSON as a data URL.
inline constexpr std::size_t kDataUrlBodyLimit = 32 << 20;

struct RouteOptions {
    // Largest body (other than multipart) held in memory for the route; 0 means the server's
    // default (ServerOptions::maxBodyBytes).
    std::size_t bodyLimit = 0;
    // Largest multipart/form-data body the route takes (file parts go to temporary files);
    // 0: the route takes no uploads and a multipart body is refused with 415.
    std::uint64_t uploadLimit = 0;
    // The route answers the content of stored or client-supplied files from memory (a file
    // answer is sandboxed anyway): each of its answers gets Response::sandboxContent().
    bool storedContent = false;
    // Tried first on the connection's own thread, before any worker is involved: it answers
    // (true) only when it can without waiting for anything slow or shared, else (false) it
    // leaves the request as it was and the route's handler runs on a worker as usual. Only
    // for routes without middleware.
    bool (*answerWithoutWorker)(Context&) = nullptr;

    // g.post("/x", h, http::RouteOptions::body(http::kDataUrlBodyLimit))
    static RouteOptions body(std::size_t limit) { return RouteOptions{limit, 0}; }
    // g.post("/x", h, http::RouteOptions::uploads(4ull << 30))
    static RouteOptions uploads(std::uint64_t limit) { return RouteOptions{0, limit}; }
    // g.get("/x", h, http::RouteOptions::storedFiles())
    static RouteOptions storedFiles() { return RouteOptions{0, 0, true}; }
    // g.get("/x", h, http::RouteOptions::quickFirst(tryQuickly))
    static RouteOptions quickFirst(bool (*quick)(Context&)) { return RouteOptions{0, 0, false, quick}; }
    bool acceptsUploads() const { return uploadLimit > 0; }
};

}  // namespace http
