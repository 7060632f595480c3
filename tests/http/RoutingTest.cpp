// Route matching through a real server: literal and parameter segments, decoding, methods,
// trailing slashes, served prefixes and group middleware.
#include <gtest/gtest.h>

#include "RunningServer.h"
#include "support/HttpClient.h"

namespace {

using http::Context;

// Checks route matching through a live server with a table of targets and expected answers, then
// group middleware, the default 404 and refused registrations in smaller tests. Handlers reply
// with a text that names the route and its parameters, so the body shows which route won. Routes
// are registered before the server starts. In the table test, whatever matches nothing falls to a
// single handler, which answers JSON below "/api/" and redirects to "/" elsewhere.
void reply(Context& c, const std::string& text) { c.res.text(200, "text/plain; charset=utf-8", text); }

void buildRoutes(http::Router& r) {
    r.handle("GET", "/", [](Context& c) { reply(c, "root"); });
    auto& api = r.group("/api");
    api.get("/app/data", [](Context& c) { reply(c, "app-data"); });
    api.get("/tag/data/:filesBasesId", [](Context& c) { reply(c, "tag:" + c.req.param("filesBasesId")); });
    // Registered after the parameter route that also matches it, so its win in the table cannot
    // come from registration order.
    api.get("/tag/data/special", [](Context& c) { reply(c, "special"); });
    api.get("/files/image/:id/:name", [](Context& c) { reply(c, c.req.param("id") + "|" + c.req.param("name")); });
    // A literal after the parameter must match as well: "v.mkv" in its place finds no route.
    api.get("/video/mp4/:id/v.mp4", [](Context& c) { reply(c, "mp4:" + c.req.param("id")); });
    api.post("/resource/dataList", [](Context& c) { reply(c, "list"); });
    api.get("/performer/dataList/:a/:b/:c/:d", [](Context& c) {
        reply(c, c.req.param("a") + "," + c.req.param("b") + "," + c.req.param("c") + "," + c.req.param("d"));
    });
    // This route and the next make the matcher step back: "/a/b/d" fits the literal "b" at first,
    // finds no "d" below it, and has to return to ":x", giving "x=b".
    r.handle("GET", "/a/b/c", [](Context& c) { reply(c, "abc"); });
    r.handle("GET", "/a/:x/d", [](Context& c) { reply(c, "x=" + c.req.param("x")); });
    // The handler gets the rest of the path as "*", decoded and tidied: "/static/a/./b//c" arrives
    // as "a/b/c", and "/static" alone as an empty string.
    r.handlePrefix("GET", "/static", [](Context& c) { reply(c, "prefix:" + c.req.param("*")); });
    r.noRoute([](Context& c) {
        // Searching from position 0 only makes this a "starts with" test. "/api" has no slash
        // after it, so it is redirected instead of getting the JSON answer.
        if (c.req.path.rfind("/api/", 0) == 0)
            c.res.text(404, "application/json; charset=utf-8", R"({"error":"404 Not Found"})");
        else
            c.res.redirect(302, "/");
    });
}

// One row of the table. A null body skips the comparison, while "" requires an empty body, as the
// HEAD rows do.
struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;  // nullptr: not checked
};

TEST(Routing, TableOfCases) {
    http::Router router;
    buildRoutes(router);
    httptest::RunningServer server(router);
    testsupport::HttpClient client(server.port());
    // All rows share one client that keeps its connection, so an answer with the wrong length,
    // such as a HEAD answer that carries a body, would also upset the row after it.
    client.setKeepAlive(true);

    // Segments are split before they are decoded, which is why "%2F" can be part of a parameter.
    // Under a prefix the dots are resolved on the decoded text: "..%2F..%2Fsecret" becomes
    // "../../secret", and since it cannot climb above the prefix, "secret" remains.
    const Case cases[] = {
        {"GET", "/api/app/data", 200, "app-data"},
        {"GET", "/api/tag/data/special", 200, "special"},              // literal before parameter
        {"GET", "/api/tag/data/42", 200, "tag:42"},
        {"GET", "/api/tag/data/42?x=1&y=2", 200, "tag:42"},
        {"GET", "/api/tag/data/a+b", 200, "tag:a+b"},                  // "+" stays "+"
        {"GET", "/api/tag/data/a%20b", 200, "tag:a b"},
        {"GET", "/api/tag/data/%E4%B8%AD", 200, "tag:\xE4\xB8\xAD"},
        {"GET", "/api/files/image/7/YWJj%2Fdef%2B", 200, "7|YWJj/def+"},  // escaped "/" stays in its segment
        {"GET", "/api/files/image/7/ab+c%3D%3D", 200, "7|ab+c=="},
        {"GET", "/api/video/mp4/99/v.mp4", 200, "mp4:99"},
        {"GET", "/api/video/mp4/99/v.mkv", 404, R"({"error":"404 Not Found"})"},
        {"POST", "/api/resource/dataList", 200, "list"},
        {"GET", "/api/resource/dataList", 404, R"({"error":"404 Not Found"})"},  // wrong method: no 405
        {"DELETE", "/api/app/data", 404, R"({"error":"404 Not Found"})"},
        {"GET", "/api/app/data/", 404, R"({"error":"404 Not Found"})"},     // a trailing slash is another path
        {"GET", "/api/tag/data/", 200, "tag:"},                            // empty parameter still matches
        {"GET", "/api/performer/dataList/1//3/4", 200, "1,,3,4"},
        {"GET", "/a/b/c", 200, "abc"},
        {"GET", "/a/b/d", 200, "x=b"},                                     // falls back to the parameter
        {"GET", "/", 200, "root"},
        {"GET", "/adminLogin", 302, nullptr},
        {"GET", "/api", 302, nullptr},
        {"GET", "/static/x/y.jpg", 200, "prefix:x/y.jpg"},
        {"GET", "/static/../../etc/passwd", 200, "prefix:etc/passwd"},      // never above the prefix
        {"GET", "/static/..%2F..%2Fsecret", 200, "prefix:secret"},
        {"GET", "/static/a/./b//c", 200, "prefix:a/b/c"},
        {"GET", "/static", 200, "prefix:"},
        {"HEAD", "/static/a", 200, ""},                                    // HEAD follows GET on prefixes
        {"HEAD", "/api/video/mp4/99/v.mp4", 200, ""},                      // ... and on routes
        {"HEAD", "/a/b/d", 200, ""},
        {"HEAD", "/api/resource/dataList", 404, ""},                       // a POST route has no HEAD
        {"POST", "/static/a", 302, nullptr},
        {"GET", "/staticx", 302, nullptr},
        {"GET", "/api/tag/data/%zz", 400, nullptr},                        // malformed escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.target);
        auto res = client.request(c.method, c.target);
        EXPECT_EQ(res.status, c.status);
        if (c.body) {
            EXPECT_EQ(res.body, c.body);
        }
        // The redirect rows leave the body unchecked, so the target of the redirect is compared
        // instead.
        if (c.status == 302) {
            EXPECT_EQ(res.header("Location"), "/");
        }
    }
}

TEST(Routing, GroupMiddlewareRunsInOrderAndAbortStopsTheChain) {
    http::Router router;
    auto& g = router.group("/api");
    // Runs before the refusing middleware, so its header is on the 401 answer too.
    g.use([](Context& c) { c.res.addHeader("X-Trace", "first"); });
    g.use([](Context& c) {
        // Tests whether the key is present, not its value, so "deny=0" would refuse as well.
        if (c.req.query("deny")) {
            c.res.text(401, "text/plain", "refused");
            // Without this the route handler would still run and, with no user set, reply
            // "nobody".
            c.abort();
        } else {
            // Stored explicitly as std::string because std::any_cast needs the exact type: a bare
            // literal would be held as a const char*, and the cast in the handler would throw.
            c.set("user", std::string("admin"));
        }
    });
    g.get("/secret", [](Context& c) {
        // Gives a pointer that is null when nothing was stored under the key, so it has to be
        // checked before it is dereferenced.
        auto* user = c.get("user");
        reply(c, user ? std::any_cast<std::string>(*user) : "nobody");
    });
    auto& open = router.group("/open");
    open.get("/x", [](Context& c) { reply(c, "open"); });
    httptest::RunningServer server(router);
    testsupport::HttpClient client(server.port());

    auto allowed = client.request("GET", "/api/secret");
    EXPECT_EQ(allowed.status, 200);
    EXPECT_EQ(allowed.body, "admin");
    EXPECT_EQ(allowed.header("X-Trace"), "first");

    auto denied = client.request("GET", "/api/secret?deny=1");
    EXPECT_EQ(denied.status, 401);
    EXPECT_EQ(denied.body, "refused");
    EXPECT_EQ(denied.header("X-Trace"), "first");

    // The same query that is refused under "/api" passes here, because middleware belongs to the
    // group it was added to.
    auto other = client.request("GET", "/open/x?deny=1");  // another group has no middleware
    EXPECT_EQ(other.body, "open");
    EXPECT_EQ(other.header("X-Trace"), "");
}

// Calls dispatch directly on a hand-made Context, with no server involved, to see the answer the
// router gives by itself.
TEST(Routing, WithoutNoRouteHandlerAnswersPlain404) {
    http::Router router;
    Context c;
    c.req.method = "GET";
    c.req.path = "/nothing";
    router.dispatch(c);
    EXPECT_EQ(c.res.status, 404);
    EXPECT_EQ(c.res.body, "404 page not found");
}

TEST(Routing, RejectsDuplicateAndMalformedRoutes) {
    http::Router router;
    router.handle("GET", "/x/:id", [](Context&) {});
    // Parameter names do not tell routes apart: ":id" and ":other" match the same paths, so the
    // second is a duplicate. Under another method the same pattern is accepted.
    EXPECT_THROW(router.handle("GET", "/x/:other", [](Context&) {}), std::logic_error);
    EXPECT_NO_THROW(router.handle("POST", "/x/:id", [](Context&) {}));
    // std::invalid_argument derives from std::logic_error, so these two checks are narrower than
    // the duplicate check above, which would accept either type.
    EXPECT_THROW(router.handle("GET", "no-slash", [](Context&) {}), std::invalid_argument);
    // An empty handler is refused when it is registered, not when the first request reaches it.
    EXPECT_THROW(router.handle("GET", "/empty", http::Handler{}), std::invalid_argument);
}

}  // namespace
