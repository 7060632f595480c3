/*
 * Builds a small route table around the real login controller and admin middleware, and drives it
 * without a network. call fills a request context by hand, dispatches it and copies out the
 * status, body and cookie. On the protected routes the middleware runs first, and the handler
 * reports what it left in the context.
 */
#include "auth/AuthApi.h"

#include <any>
#include <stdexcept>

#include "controllers/Login.h"
#include "middleware/AdminLogin.h"
#include "response/Response.h"
#include "utils/Jwt.h"

namespace authtest {

namespace {

// Answers "token:<userId>" when the middleware stored claims, "local" otherwise.
void protectedHandler(http::Context& c) {
    const std::any* stored = c.get(middleware::kAdminTokenKey);
    if (stored) {
        // Casting to a reference avoids a copy and throws std::bad_any_cast if the stored type is
        // a different one.
        const auto& claims = std::any_cast<const utils::UserTokenCustomClaims&>(*stored);
        response::OkWithData(boost::json::value("token:" + claims.userId), c);
    } else {
        response::OkWithData(boost::json::value("local"), c);
    }
}

}  // namespace

AuthApi::AuthApi() {
    auto& sfm = router_.group("/api");
    sfm.use(middleware::AdminLoginApiMiddleware());
    sfm.post("/sfm/pathDir", protectedHandler);
    // The three groups share a prefix but not their middleware. This one has none, so the login
    // route can be reached before a token exists.
    auto& pub = router_.group("/api");
    pub.post("/login/admin", controllers::Login::Admin);
    pub.get("/app/data", [](http::Context& c) { response::OkWithData(boost::json::value("public"), c); });
    auto& admin = router_.group("/api");
    admin.use(middleware::AdminLoginApiMiddleware());
    admin.get("/app/getConfig", protectedHandler);
    admin.put("/app/setConfig", protectedHandler);
    router_.noRoute([](http::Context& c) { c.res.text(404, "application/json", R"({"error":"404 Not Found"})"); });
}

Answer AuthApi::call(const std::string& method, const std::string& path, const std::string& peer,
                     std::map<std::string, std::string> headers, const std::string& body) {
    http::Context c;
    c.req.method = method;
    c.req.target = path;
    c.req.path = path;
    c.req.peerAddress = peer;
    c.req.body = body;
    // try_emplace leaves a Host passed by the caller untouched.
    headers.try_emplace("Host", "localhost:12345");
    for (auto& [k, v] : headers) c.req.headers.emplace(k, v);
    router_.dispatch(c);
    return {c.res.status, c.res.body, c.res.headers.count("Set-Cookie") ? c.res.headers.find("Set-Cookie")->second : ""};
}

std::string AuthApi::loginToken(const std::string& password) {
    // The password is inserted without escaping, so it must not contain quotes or backslashes.
    Answer a = call("POST", "/api/login/admin", "127.0.0.1", {}, R"({"password":")" + password + R"("})");
    const std::string prefix = "adminToken=";
    auto end = a.setCookie.find(';');
    if (a.setCookie.rfind(prefix, 0) != 0 || end == std::string::npos)
        throw std::runtime_error("login failed: " + a.body);
    // The prefix is 11 characters long: in adminToken=abc; Path=/ the semicolon is at 14, which
    // leaves the 3 characters abc.
    return a.setCookie.substr(prefix.size(), end - prefix.size());
}

}  // namespace authtest
