#pragma once
#include <memory>
#include <string>
#include <vector>

#include "http/Context.h"

namespace http {

// Route table. Paths are made of literal segments and ":name" parameters; when both could
// match, literal segments win. A request that matches no route (or only with another method)
// goes to the no-route handler. Route groups share a path prefix and a middleware chain.
class Router {
public:
    class Group {
    public:
        Group& use(Handler middleware);
        Group& get(const std::string& path, Handler h);
        Group& post(const std::string& path, Handler h);
        Group& put(const std::string& path, Handler h);
        Group& del(const std::string& path, Handler h);
        Group& head(const std::string& path, Handler h);
        Group& handle(const std::string& method, const std::string& path, Handler h);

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

    Group& group(const std::string& prefix);  // owned by the router
    void handle(const std::string& method, const std::string& path, Handler h);
    void handle(const std::string& method, const std::string& path, std::vector<Handler> chain);
    // A path prefix below which every GET/HEAD is handed to h (with the remainder as param "*").
    void handlePrefix(const std::string& method, const std::string& prefix, Handler h);
    void noRoute(Handler h);

    // Runs the matching chain for the context; used by the server and by tests.
    void dispatch(Context& c) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::unique_ptr<Group>> groups_;
};

}  // namespace http
