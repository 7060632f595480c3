/*
 * Checks how files held in memory under a folder name become HTTP routes, from the content type of
 * a file name to the answer a request gets. HostingTest loads the fixture folder, registers its
 * routes, the root page and the no-route handler, then sends each request straight into the
 * router, so no server or socket takes part. Expected bodies come from the same fixture list the
 * folder was written from. The tests without the fixture class cover the helper functions, the
 * folder listing, and what happens when a folder or file is missing.
 */
#include <gtest/gtest.h>

#include "hosting/Fixture.h"
#include "routers/EmbeddedFolder.h"
#include "routers/Router.h"

namespace {

using hostingtest::FixtureFolder;
using hostingtest::LoadedFs;

// The type depends on the text after the last dot of the last path part, compared with case.
// "archive.tar.gz" is looked up as gz, which is not in the table, and in "html.js/readme" the dot
// sits before the separator, so there is no extension. A backslash ends a part just as a slash
// does. Anything not found becomes application/octet-stream.
TEST(ContentType, TableOfExtensions) {
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"index-Ab12.js", "application/javascript"},
        {"index.css", "text/css"},
        {"a.gif", "image/gif"},
        {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"icon32.png", "image/png"},
        {"logo.svg", "image/svg+xml"},
        {"index.html", "text/html"},
        {"favicon.ico", "application/octet-stream"},
        {"video_caller.zip", "application/octet-stream"},
        {"SHOUT.PNG", "application/octet-stream"},
        {"page.HTML", "application/octet-stream"},
        {"LICENSE", "application/octet-stream"},
        {"archive.tar.gz", "application/octet-stream"},
        {"html.js/readme", "application/octet-stream"},
        {"dir.png\\name", "application/octet-stream"},
        {"trailing.", "application/octet-stream"},
        {".png", "image/png"},
        {"", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(routers::getContentType(c.name), c.type) << c.name;
}

TEST(EmbedFilePathJoin, OneSlashBetween) {
    EXPECT_EQ(routers::embedFilePathJoin("html", "index.html"), "html/index.html");
    EXPECT_EQ(routers::embedFilePathJoin("html/assets", "a.js"), "html/assets/a.js");
    // A slash already at the end of the folder is not doubled.
    EXPECT_EQ(routers::embedFilePathJoin("html/", "a.js"), "html/a.js");
}

class HostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name is dropped from the routes: html/assets/index-Ab12.js answers at
        // /assets/index-Ab12.js. If registration fails, the assertion ends SetUp and the test body
        // does not run.
        auto err = routers::EmbeddedFolderCreateStaticRoutes{router, loaded.fs(), "html"}.Register();
        ASSERT_FALSE(err) << err.text();
        // The root needs its own route, because the folder routes are named after files and would
        // answer only /index.html.
        router.handle("GET", "/", routers::IndexPageHandler(loaded.fs(), "html/index.html"));
        router.noRoute(routers::handleNoRoute);
    }

    // Each call starts from a fresh Context, so headers and status cannot carry over between
    // requests. No parser runs here, so method, path and target are filled in by hand.
    http::Context call(const std::string& method, const std::string& path) {
        http::Context c;
        c.req.method = method;
        c.req.path = path;
        c.req.target = path;
        router.dispatch(c);
        return c;
    }

    // The declaration order matters: loaded reads the folder while it is constructed, so folder
    // must come first. Destruction runs in reverse, so the router goes before the files its routes
    // were registered from.
    FixtureFolder folder;
    LoadedFs loaded{folder.path(), "html"};
    http::Router router;
};

TEST_F(HostingTest, EveryFileAnswersItsBytesAndType) {
    for (const auto& f : hostingtest::fixtureFiles()) {
        auto c = call("GET", "/" + f.path);
        EXPECT_EQ(c.res.status, 200) << f.path;
        EXPECT_EQ(c.res.body, f.content) << f.path;
        // For a file at the top of the folder find_last_of gives npos, and adding 1 wraps to 0, so
        // the whole name is kept; "assets/index-Ab12.js" gives "index-Ab12.js".
        auto base = f.path.substr(f.path.find_last_of('/') + 1);
        auto type = c.res.headers.find("Content-Type");
        // Stops the test here when the header is absent, since the next lines read through the
        // iterator.
        ASSERT_NE(type, c.res.headers.end()) << f.path;
        EXPECT_EQ(type->second, routers::getContentType(base)) << f.path;
        // HEAD takes the GET route (the connection sends no body)
        auto head = call("HEAD", "/" + f.path);
        EXPECT_EQ(head.res.status, 200) << f.path;
        EXPECT_EQ(head.res.headers.find("Content-Type")->second, type->second) << f.path;
    }
}

// Both paths answer the same bytes through different handlers: the index page handler adds the
// charset, while the folder route sends the plain type from the extension.
TEST_F(HostingTest, IndexPageCarriesCharsetOnlyAtRoot) {
    auto root = call("GET", "/");
    auto page = call("GET", "/index.html");
    EXPECT_EQ(root.res.status, 200);
    EXPECT_EQ(root.res.headers.find("Content-Type")->second, "text/html; charset=utf-8");
    EXPECT_EQ(page.res.headers.find("Content-Type")->second, "text/html");
    EXPECT_EQ(root.res.body, page.res.body);
}

// An immutable answer may be reused for 31536000 seconds, which is 365 days, without asking again.
// That suits names that change with their content. The page that refers to those names must be
// checked each time, or a browser would keep loading old assets.
TEST_F(HostingTest, HashedAssetsAreKeptAndThePageShellIsCheckedAgain) {
    struct Case {
        const char* path;
        const char* cacheControl;  // nullptr: no Cache-Control header
    };
    const Case cases[] = {
        {"/assets/index-Ab12.js", "public, max-age=31536000, immutable"},
        {"/assets/index-Cd34.css", "public, max-age=31536000, immutable"},
        {"/assets/icon32-Ef56.png", "public, max-age=31536000, immutable"},
        {"/", "no-cache"},
        {"/index.html", "no-cache"},
        {"/icon32.png", nullptr},
        {"/favicon.ico", nullptr},
        {"/video_caller.zip", nullptr},
        {"/emptyPhoto.jpg", nullptr},
    };
    for (const auto& k : cases) {
        auto c = call("GET", k.path);
        EXPECT_EQ(c.res.status, 200) << k.path;
        auto found = c.res.headers.find("Cache-Control");
        // The null case is handled apart because comparing a std::string with a null pointer is
        // undefined.
        if (k.cacheControl == nullptr) {
            EXPECT_EQ(found, c.res.headers.end()) << k.path;
        } else {
            ASSERT_NE(found, c.res.headers.end()) << k.path;
            EXPECT_EQ(found->second, k.cacheControl) << k.path;
        }
    }
}

TEST_F(HostingTest, HashedAndPlainIconAnswerTheSameBytes) {
    EXPECT_EQ(call("GET", "/icon32.png").res.body, call("GET", "/assets/icon32-Ef56.png").res.body);
}

// A known path with the wrong method gets the same answer as an unknown path, a redirect to the
// root. The path under /api/ gets 404 instead, so its caller sees a failure rather than the page.
TEST_F(HostingTest, UnservedRequestsFallToTheNoRouteAnswer) {
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"POST", "/assets/index-Ab12.js", 302},
        {"GET", "/html/index.html", 302},      // the folder name is part of no route
        {"GET", "/html", 302},
        {"GET", "/assets", 302},               // a folder is no route
        {"GET", "/missing.js", 302},
        {"GET", "/Index.html", 302},           // routes are case-sensitive
        {"GET", "/api/missing.js", 404},
    };
    for (const auto& k : cases) {
        auto c = call(k.method, k.path);
        EXPECT_EQ(c.res.status, k.status) << k.method << " " << k.path;
        if (k.status == 302) {
            EXPECT_EQ(c.res.headers.find("Location")->second, "/") << k.path;
        }
    }
}

TEST(EmbeddedFs, ListsFoldersByNameAndReportsMissingPaths) {
    FixtureFolder folder;
    LoadedFs loaded(folder.path(), "html");
    auto top = loaded.fs().readDir("html");
    ASSERT_TRUE(top.ok());
    std::vector<std::string> names;
    // The slash marks folders, so the search for "assets/" below also proves that the entry is
    // reported as a folder.
    for (const auto& e : *top) names.push_back(e.name + (e.isDir ? "/" : ""));
    // Names sort by byte value, which puts capitals before small letters: LICENSE, then SHOUT.PNG,
    // then anim.gif.
    EXPECT_EQ(names.front(), "LICENSE");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "assets/"), names.end());
    // Paths are full and include the folder name. An unknown folder, a folder read as a file, and
    // a file asked for without its "html/" prefix all fail.
    EXPECT_FALSE(loaded.fs().readDir("html/nothing").ok());
    EXPECT_FALSE(loaded.fs().readFile("html/assets").ok());
    EXPECT_FALSE(loaded.fs().readFile("index.html").ok());
}

TEST(EmbeddedFolder, MissingFolderFailsRegistration) {
    FixtureFolder folder;
    LoadedFs loaded(folder.path(), "html");
    http::Router router;
    // No file lies under "web", and that is reported as an error rather than as a successful
    // registration of no routes.
    auto err = routers::EmbeddedFolderCreateStaticRoutes{router, loaded.fs(), "web"}.Register();
    EXPECT_TRUE(err);
}

TEST(EmbeddedFolder, UnreadableFileAnswers500WithEmptyBody) {
    routers::EmbeddedFs empty({});
    http::Router router;
    // Creating the handler succeeds although the page does not exist; the failure shows only in
    // the answer to a request.
    router.handle("GET", "/", routers::IndexPageHandler(empty, "html/index.html"));
    http::Context c;
    c.req.method = "GET";
    c.req.path = "/";
    router.dispatch(c);
    EXPECT_EQ(c.res.status, 500);
    EXPECT_TRUE(c.res.body.empty());
    EXPECT_EQ(c.res.headers.count("Content-Type"), 0u);
}

}  // namespace
