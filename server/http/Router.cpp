/*
 * Keeps the routes in a tree with one node per path segment and finds the handlers for a request
 * in it. Registration checks a pattern and grows the tree; matching splits the target into
 * segments, looks for a full route first, then for the deepest prefix handler, and ends at the
 * no-route handler. A match points into the tree instead of copying handlers, so the router must
 * outlive it. Nothing here locks the tree, so registration must not overlap with matching on other
 * threads.
 */
#include "http/Router.h"

#include <map>
#include <stdexcept>

#include "http/UrlCoding.h"

namespace http {
namespace {

struct Route {
    std::vector<std::string> paramNames;  // one per ":name" segment, in order
    std::vector<Handler> chain;           // middleware, then the handler
    RouteOptions options;
};

struct Node {
    std::map<std::string, std::unique_ptr<Node>, std::less<>> literals;
    std::unique_ptr<Node> param;  // shared by every ":name" at this position
    // std::less<> lets findRoute look a method up by string_view without building a string.
    std::map<std::string, Route, std::less<>> routes;  // by method
    std::map<std::string, Handler, std::less<>> prefixHandlers;  // by method
    bool headFromGet = false;  // the HEAD prefix handler only mirrors the GET one
};

// "/" is one empty segment; "/a/b/" is "a", "b", "".
std::vector<std::string> splitPath(std::string_view path) {
    std::vector<std::string> segments;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    for (;;) {
        std::size_t slash = path.find('/');
        // In the last round slash is npos and substr takes all that is left, so even an empty path
        // yields one segment.
        segments.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return segments;
}

// "/api/" and "users" give "/api/users". An empty path stands for the prefix itself, while "/"
// gives "/api/", a different route because of its empty last segment.
std::string joinPaths(const std::string& prefix, const std::string& path) {
    if (path.empty()) return prefix.empty() ? "/" : prefix;
    std::string base = prefix;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + (path.front() == '/' ? "" : "/") + path;
}

void checkPattern(const std::string& path) {
    if (path.empty() || path.front() != '/') throw std::invalid_argument("route path must begin with '/': " + path);
}

// The segments of the request path, each percent-decoded on its own so that an escaped "/"
// stays inside its segment and "+" stays "+".
std::vector<std::string> requestSegments(const Request& req) {
    // Without a raw target the path is split as it stands, with no decoding.
    if (req.target.empty()) return splitPath(req.path);
    std::string_view raw = req.target;
    raw = raw.substr(0, raw.find('?'));
    std::vector<std::string> segments = splitPath(raw);
    // A segment that fails to decode keeps its raw text.
    for (std::string& s : segments)
        if (auto decoded = percentDecode(s, false)) s = std::move(*decoded);
    return segments;
}

// Depth-first search that backtracks: with "/a/b" and "/:x/c" registered, "/a/c" enters the
// literal "a", finds no "c" there, and comes back to try ":x". The method is compared only at the
// last node, so a literal route for another method does not hide a parameter route for this one.
const Route* findRoute(const Node& node, const std::vector<std::string>& segs, std::size_t i,
                       std::string_view method, std::vector<std::string>& values) {
    if (i == segs.size()) {
        auto it = node.routes.find(method);
        return it == node.routes.end() ? nullptr : &it->second;
    }
    if (auto lit = node.literals.find(segs[i]); lit != node.literals.end())
        if (const Route* r = findRoute(*lit->second, segs, i + 1, method, values)) return r;
    if (node.param) {
        values.push_back(segs[i]);
        if (const Route* r = findRoute(*node.param, segs, i + 1, method, values)) return r;
        // Undone on failure, so values is empty again after a failed search and match can search a
        // second time with it.
        values.pop_back();
    }
    return nullptr;
}

// The remainder below a served prefix as a clean relative path: "." and empty parts dropped,
// ".." never climbing above the prefix.
std::optional<std::string> cleanRemainder(const std::vector<std::string>& segs, std::size_t from) {
    std::vector<std::string> parts;
    for (std::size_t i = from; i < segs.size(); ++i) {
        // A NUL would end the path early in any C file call, so the whole remainder is refused.
        if (segs[i].find('\0') != std::string::npos) return std::nullopt;
        // A decoded segment can itself contain "/" (from "%2F"), so it is split again; otherwise
        // "..%2F.." would pass as an ordinary name. "a/../../b" comes out as "b".
        for (std::string& part : splitPath(segs[i])) {
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
                continue;
            }
            parts.push_back(std::move(part));
        }
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

}  // namespace

struct Router::Impl {
    Node root;
    // Set from the start, so match has a handler to fall back on even if noRoute is never called.
    Handler noRoute = [](Context& c) { c.res.text(404, "text/plain; charset=utf-8", "404 page not found"); };

    // Walks to the node of a pattern, creating the missing ones. With a null paramNames, ":x" is
    // taken as a literal; a lone ":" is one in either case. Names go to the caller rather than the
    // node, because "/:id" and "/:name/x" share their first node.
    Node& nodeFor(const std::vector<std::string>& segs, std::vector<std::string>* paramNames) {
        Node* node = &root;
        for (const std::string& seg : segs) {
            bool isParam = paramNames && seg.size() > 1 && seg.front() == ':';
            std::unique_ptr<Node>& next = isParam ? node->param : node->literals[seg];
            if (!next) next = std::make_unique<Node>();
            if (isParam) paramNames->push_back(seg.substr(1));
            node = next.get();
        }
        return *node;
    }
};

Router::Router() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, as unique_ptr needs for deleting it.
Router::~Router() = default;

Router::Group& Router::group(const std::string& prefix) {
    // Each group has its own allocation, so references handed out earlier survive the growth of
    // groups_. The constructor is private to Group and its friend Router, which rules out
    // make_unique.
    groups_.push_back(std::unique_ptr<Group>(new Group(*this, prefix)));
    return *groups_.back();
}

void Router::handle(const std::string& method, const std::string& path, Handler h, RouteOptions options) {
    handle(method, path, std::vector<Handler>{std::move(h)}, options);
}

void Router::handle(const std::string& method, const std::string& path, std::vector<Handler> chain,
                    RouteOptions options) {
    checkPattern(path);
    if (chain.empty()) throw std::invalid_argument("no handler for " + method + " " + path);
    for (const Handler& h : chain)
        if (!h) throw std::invalid_argument("empty handler for " + method + " " + path);
    Route route{{}, std::move(chain), options};
    Node& node = impl_->nodeFor(splitPath(path), &route.paramNames);
    // "/u/:id" and "/u/:name" end at the same node, so registering both for one method counts as a
    // duplicate.
    if (!node.routes.emplace(method, std::move(route)).second)
        throw std::logic_error("route registered twice: " + method + " " + path);
}

void Router::handlePrefix(const std::string& method, const std::string& prefix, Handler h) {
    checkPattern(prefix);
    if (!h) throw std::invalid_argument("empty handler for prefix " + prefix);
    // "/files/" and "/files" must reach the same node; a kept trailing slash would add an empty
    // segment.
    std::string trimmed = prefix;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    // splitPath would turn "/" into one empty segment, a child of the root, and the prefix would
    // then miss other paths.
    Node& node = trimmed == "/" ? impl_->root : impl_->nodeFor(splitPath(trimmed), nullptr);
    // A HEAD handler that only mirrors GET may be replaced by an explicit one; an explicit one is
    // kept when GET is registered later.
    if (node.prefixHandlers.count(method) && !(method == "HEAD" && node.headFromGet))
        throw std::logic_error("prefix registered twice: " + method + " " + prefix);
    if (method == "HEAD") node.headFromGet = false;
    if (method == "GET" && !node.prefixHandlers.count("HEAD")) {
        // Copied here, before h is moved into its own slot below.
        node.prefixHandlers["HEAD"] = h;
        node.headFromGet = true;
    }
    node.prefixHandlers[method] = std::move(h);
}

void Router::noRoute(Handler h) {
    if (!h) throw std::invalid_argument("empty no-route handler");
    impl_->noRoute = std::move(h);
}

bool Router::Match::runMiddleware(Context& c) const {
    if (!chain_) return true;
    for (std::size_t i = 0; i < handlerAt_; ++i) {
        (*chain_)[i](c);
        if (c.aborted()) return false;
    }
    return true;
}

void Router::Match::runHandler(Context& c) const {
    if (single_) {
        (*single_)(c);
    } else if (chain_) {
        (*chain_)[handlerAt_](c);
    }
    // Comes after the handler, so it applies to the answer just made; prefix and no-route matches
    // carry default options and skip it.
    if (options_.storedContent) c.res.sandboxContent();
}

bool Router::Match::answerWithoutWorker(Context& c) const {
    return options_.answerWithoutWorker && !hasMiddleware() && chain_ && options_.answerWithoutWorker(c);
}

void Router::dispatch(Context& c) const {
    Match m = match(c.req);
    if (m.runMiddleware(c)) m.runHandler(c);
}

Router::Match Router::match(Request& req) const {
    Match m;
    std::vector<std::string> segs = requestSegments(req);
    std::vector<std::string> values;
    const Route* route = findRoute(impl_->root, segs, 0, req.method, values);
    // HEAD is answered wherever GET is: the GET route makes the answer, which goes without its body.
    if (!route && req.method == "HEAD") route = findRoute(impl_->root, segs, 0, "GET", values);
    if (route) {
        req.pathParams.clear();
        // The search pushed one value per parameter node and nodeFor one name per parameter
        // segment, both in path order, so the two lists line up.
        for (std::size_t i = 0; i < values.size(); ++i)
            req.pathParams.emplace_back(route->paramNames[i], std::move(values[i]));
        m.chain_ = &route->chain;
        // handle refuses an empty chain, so this cannot wrap below zero.
        m.handlerAt_ = route->chain.size() - 1;
        m.options_ = route->options;
        return m;
    }

    // The deepest served prefix on the literal path of the request.
    const Handler* prefixHandler = nullptr;
    std::size_t prefixDepth = 0;
    const Node* node = &impl_->root;
    for (std::size_t depth = 0;; ++depth) {
        // Looked up before the end check, so "/files" itself reaches its prefix handler with an
        // empty remainder. For "/files/a/b" the handler is found at depth 1 and the remainder is
        // "a/b"; a deeper hit replaces a shallower one.
        if (auto it = node->prefixHandlers.find(req.method); it != node->prefixHandlers.end()) {
            prefixHandler = &it->second;
            prefixDepth = depth;
        }
        if (depth == segs.size()) break;
        auto lit = node->literals.find(segs[depth]);
        if (lit == node->literals.end()) break;
        node = lit->second.get();
    }
    if (prefixHandler) {
        // A refused remainder falls through to the no-route handler, not to a shallower prefix.
        if (auto rest = cleanRemainder(segs, prefixDepth)) {
            req.pathParams = {{"*", std::move(*rest)}};
            m.single_ = prefixHandler;
            return m;
        }
    }
    m.single_ = &impl_->noRoute;
    return m;
}

Router::Group& Router::Group::use(Handler middleware) {
    if (!middleware) throw std::invalid_argument("empty middleware for group " + prefix_);
    middleware_.push_back(std::move(middleware));
    return *this;
}

Router::Group& Router::Group::handle(const std::string& method, const std::string& path, Handler h,
                                     RouteOptions options) {
    // The middleware is copied at registration, so a later use() affects only routes added after
    // it. The handler goes last, where match expects it.
    std::vector<Handler> chain = middleware_;
    chain.push_back(std::move(h));
    router_.handle(method, joinPaths(prefix_, path), std::move(chain), options);
    return *this;
}

Router::Group& Router::Group::get(const std::string& path, Handler h, RouteOptions o) { return handle("GET", path, std::move(h), o); }
Router::Group& Router::Group::post(const std::string& path, Handler h, RouteOptions o) { return handle("POST", path, std::move(h), o); }
Router::Group& Router::Group::put(const std::string& path, Handler h, RouteOptions o) { return handle("PUT", path, std::move(h), o); }
Router::Group& Router::Group::del(const std::string& path, Handler h, RouteOptions o) { return handle("DELETE", path, std::move(h), o); }
Router::Group& Router::Group::head(const std::string& path, Handler h, RouteOptions o) { return handle("HEAD", path, std::move(h), o); }

}  // namespace http
