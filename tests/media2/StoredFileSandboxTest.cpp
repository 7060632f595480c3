// Whatever a stored or client-supplied file holds (an SVG or HTML file with script in a picture
// folder, an episode folder or anywhere the file manager reaches), every route that answers it
// tells the browser to sandbox it and to take its type as given; the web client's own files are
// answered as they were.
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "support/ApiServer.h"
#include "support/Database.h"
#include "utils/Base64.h"

namespace fs = std::filesystem;
using mediatest::writeFile;

namespace {

constexpr const char* kSvg =
    R"(<svg xmlns="http://www.w3.org/2000/svg"><script>fetch('/api/sfm/createFile')</script></svg>)";
constexpr const char* kHtml = "<html><script>fetch('/api/sfm/createFile')</script></html>";

TEST(StoredFileSandbox, EveryRouteOfStoredFilesSandboxesItsAnswer) {
    auto database = testsupport::NewTestDatabase("sqlite3");
    testsupport::ApiServer server(*database);
    const fs::path pictures = server.dir() / "db";
    writeFile(pictures / "performerFace" / "face.svg", kSvg);
    writeFile(pictures / "resCoverPoster" / "r1" / "cover.html", kHtml);
    const fs::path media = server.dir() / "media";  // a temporary path: no character needs escaping
    writeFile(media / "a.mp4", "not really a video");
    writeFile(media / "a.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<script>x</script>\n");
    writeFile(media / "page.png", kHtml);  // a "picture" that is a page
    writeFile(media / "drawing.svg", kSvg);
    const std::string episode = mediatest::addEpisode((media / "a.mp4").string());

    struct Case {
        const char* family;
        std::string method, target, body;
    };
    const std::vector<Case> cases{
        {"picture folder", "GET", "/api/performerFace/face.svg", ""},
        {"picture folder, HEAD", "HEAD", "/api/performerFace/face.svg", ""},
        {"picture folder, range", "GET", "/api/resCoverPoster/r1/cover.html", ""},
        {"image browser", "GET", "/api/files/image/" + episode + "/" + utils::Base64Encode("page.png"), ""},
        {"subtitle", "GET", "/api/video/subtitle/" + episode, ""},
        {"file manager download", "GET", "/api/sfm/downloadFile?filePath=" + (media / "drawing.svg").string(), ""},
        {"file manager open", "POST", "/api/sfm/openFile", R"({"filePath":")" + (media / "drawing.svg").string() + R"("})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        const http::Headers headers = c.family == std::string("picture folder, range") ? http::Headers{{"Range", "bytes=0-9"}}
                                                                                          : http::Headers{};
        auto res = server.call(c.method, c.target, c.body, headers);
        EXPECT_LT(res.status, 300) << res.body;
        EXPECT_EQ(res.header("Content-Security-Policy"), "sandbox");
        EXPECT_EQ(res.header("X-Content-Type-Options"), "nosniff");
    }

    // The web client's own pages and scripts run as before.
    for (const char* target : {"/", "/index.html"}) {
        auto res = server.call("GET", target);
        EXPECT_EQ(res.status, 200) << target;
        EXPECT_EQ(res.header("Content-Security-Policy"), "") << target;
    }
}

}  // namespace
