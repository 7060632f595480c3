#pragma once
#include <memory>
#include <string>
#include <vector>

#include "http/Context.h"
#include "http/RouteOptions.h"

namespace http {

// Route table. Paths are made of literal segments and ":name" parameters; when both could
// match, literal segments win. A request that matches no route (or only with another method)
// goes to the no-route handler. A HEAD request without a HEAD route of its own takes the GET
// route (its handler can tell by Request::headOnly()). Route groups share a path prefix and a
// middleware chain. Every route may declare what body it accepts (RouteOptions); the default is
// a small body and no uploads.
class Router {
public:
    class Group {
    public:
        Group& use(Handler middleware);
        Group& get(const std::string& path, Handler h, RouteOptions options = {});
        Group& post(const std::string& path, Handler h, RouteOptions options = {});
        Group& put(const std::string& path, Handler h, RouteOptions options = {});
        Group& del(const std::string& path, Handler h, RouteOptions options = {});
        Group& head(const std::string& path, Handler h, RouteOptions options = {});
        Group& handle(const std::string& method, const std::string& path, Handler h, RouteOptions options = {});

    private:
        friend class Router;
        Group(Router& r, std::string prefix) : router_(r), prefix_(std::move(prefix)) {}
        Router& router_;
        std::string prefix_;
        std::vector<Handler> middleware_;
    };

    Router();
    ~Router();
    Router(const Router&) = delete;
    Router& operator=(const Router&) = delete;

    // Where a request goes, found from its method and target alone (before its body is read).
    // The middleware (the access checks) and the handler run as separate steps, so that the
    // body is read only for a request its route admitted.
    class Match {
    public:
        const RouteOptions& options() const { return options_; }
        bool hasMiddleware() const { return handlerAt_ > 0; }
        // Runs the middleware; false when one of them stopped the chain (its answer is set).
        bool runMiddleware(Context& c) const;
        // Runs the route handler (after runMiddleware returned true); the answer of a route of
        // stored files is sandboxed (RouteOptions::storedContent).
        void runHandler(Context& c) const;
        // Runs the route's answer without a worker (RouteOptions::answerWithoutWorker), where it
        // has one and no middleware; true when it answered.
        bool answerWithoutWorker(Context& c) const;

    private:
        friend class Router;
        const std::vector<Handler>* chain_ = nullptr;
        const Handler* single_ = nullptr;  // a prefix or no-route handler (no middleware)
        std::size_t handlerAt_ = 0;
        RouteOptions options_;
    };

    Group& group(const std::string& prefix);  // owned by the router
    void handle(const std::string& method, const std::string& path, Handler h, RouteOptions options = {});
    void handle(const std::string& method, const std::string& path, std::vector<Handler> chain,
                RouteOptions options = {});
    // A path prefix below which every GET/HEAD is handed to h (with the remainder as param "*").
    void handlePrefix(const std::string& method, const std::string& prefix, Handler h);
    void noRoute(Handler h);

    // Finds the route of a request and fills its path parameters.
    Match match(Request& req) const;
    // Runs the matching chain for the context in one step (tests, and requests without a body).
    void dispatch(Context& c) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Group>> groups_;
};

}  // namespace http
