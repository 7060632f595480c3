// The program serves the built web client exactly: every file of the build folder's dist/ is
// in the linked-in table under "html/", byte for byte, and is answered at its route.
#include <gtest/gtest.h>

#include "hosting/Fixture.h"
#include "http/Router.h"
#include "routers/EmbeddedFolder.h"
#include "support/BuildPaths.h"

namespace {

TEST(BuiltClient, TableHoldsEveryBuiltFileByteForByte) {
    hostingtest::LoadedFs built(testsupport::webClientDir(), "html");
    const auto expected = built.fs().files();
    const auto linked = routers::htmlFS().files();
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(linked.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(linked[i].path, expected[i].path);
        EXPECT_EQ(linked[i].data, expected[i].data) << expected[i].path;
    }
}

TEST(BuiltClient, EveryBuiltFileIsServedAtItsRoute) {
    hostingtest::LoadedFs built(testsupport::webClientDir(), "html");
    http::Router router;
    auto err = routers::EmbeddedFolderCreateStaticRoutes{router, routers::htmlFS(), "html"}.Register();
    ASSERT_FALSE(err) << err.text();
    for (const auto& f : built.fs().files()) {
        http::Context c;
        c.req.method = "GET";
        c.req.path = std::string(f.path.substr(std::string_view("html").size()));
        c.req.target = c.req.path;
        router.dispatch(c);
        EXPECT_EQ(c.res.status, 200) << f.path;
        EXPECT_EQ(c.res.body, f.data) << f.path;
    }
}

}  // namespace
