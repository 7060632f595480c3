#include <gtest/gtest.h>

#include <set>

#include "LinkRules.h"
#include "UrlArgs.h"

namespace {

using Args = std::vector<std::string_view>;

TEST(DesktopUrlArgs, FirstDecidingArgumentWins) {
    const std::pair<Args, std::string> cases[] = {
        {{}, "http://127.0.0.1:12345"},
        {{"-url"}, "http://127.0.0.1:12345"},
        {{"-url="}, ""},
        {{"-url", "http://192.168.1.5:8080"}, "http://192.168.1.5:8080"},
        {{"-url=http://127.0.0.1:12345"}, "http://127.0.0.1:12345"},
        {{"-url", "-url=http://a"}, "-url=http://a"},
        {{"--url=http://a"}, "http://127.0.0.1:12345"},
        {{"x", "-url=host:1", "-url", "other"}, "host:1"},
        {{"-urlx", "-url=a=b"}, "a=b"},
        {{"-URL=http://a"}, "http://127.0.0.1:12345"},
    };
    for (const auto& [args, url] : cases) {
        EXPECT_EQ(desktop::parseURLFromArgs(args), url) << (args.empty() ? "" : args[0]);
    }
}

TEST(DesktopLinkRules, WhereALinkGoes) {
    using desktop::LinkTarget;
    struct Case {
        std::string_view uri;
        LinkTarget page, newWindow;
    };
    const Case cases[] = {
        {"http://127.0.0.1:12345/setting", LinkTarget::Window, LinkTarget::Desktop},
        {"HTTPS://h/x", LinkTarget::Window, LinkTarget::Desktop},
        {"/setting", LinkTarget::Window, LinkTarget::Desktop},
        {"about:blank", LinkTarget::Window, LinkTarget::Nowhere},
        {"data:text/plain,a", LinkTarget::Window, LinkTarget::Nowhere},
        {"blob:http://h/1", LinkTarget::Window, LinkTarget::Nowhere},
        {"trovixvideoplay://http//127.0.0.1:1/api/video/mp4/a/v.mp4", LinkTarget::Desktop,
         LinkTarget::Desktop},
        {"mailto:a@b", LinkTarget::Desktop, LinkTarget::Desktop},
        {"file:///etc/passwd", LinkTarget::Desktop, LinkTarget::Desktop},
        {"httpx://h", LinkTarget::Desktop, LinkTarget::Desktop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(desktop::linkTarget(c.uri, false), c.page) << c.uri;
        EXPECT_EQ(desktop::linkTarget(c.uri, true), c.newWindow) << c.uri;
    }
}

TEST(DesktopLinkRules, AFailedCloudPlayOffersTheCallersDownload) {
    for (const char* uri : {"trovixvideoplay://http//127.0.0.1:1/api/video/mp4/a/v.mp4",
                            "TrovixVideoPlay://x"}) {
        const auto text = desktop::handOnFailure(uri, "exit status 2", "http://127.0.0.1:12345/#/home");
        EXPECT_EQ(text.title, "云播插件未安装") << uri;
        EXPECT_EQ(text.message, "无法打开云播放器，请确保已正确安装并配置了相关组件。") << uri;
        EXPECT_NE(text.detail.find("下载"), std::string::npos) << text.detail;
        EXPECT_EQ(text.offered, "http://127.0.0.1:12345/video_caller.zip") << uri;
    }
    EXPECT_EQ(desktop::handOnFailure("trovixvideoplay://x", "", "about:blank").offered, "");
    const auto other = desktop::handOnFailure("mailto:a@b", "exit status 2", "http://127.0.0.1:12345/");
    EXPECT_EQ(other.title, "无法打开链接");
    EXPECT_EQ(other.detail, "mailto:a@b\nexit status 2");
    EXPECT_EQ(other.offered, "");
}

TEST(DesktopLinkRules, OnlyTheWindowsOwnSiteReplacesThePage) {
    // The window was started on http://127.0.0.1:12345.
    const std::pair<std::string_view, bool> cases[] = {
        {"http://127.0.0.1:12345/setting", false},
        {"http://127.0.0.1:12345", false},
        {"HTTP://user@127.0.0.1:012345/x?y#z", false},
        {"http://localhost:12345/", true},
        {"http://127.0.0.1:8080/", true},
        {"https://127.0.0.1:12345/", true},
        {"https://example.com/x", true},
        {"http://127.0.0.1:12345@example.com/", true},
        {"http:127.0.0.1:12345", true},
        {"about:blank", false},
        {"data:text/html,a", false},
        {"blob:http://example.com/1", false},
    };
    for (const auto& [uri, other] : cases) {
        EXPECT_EQ(desktop::otherSite(uri, "http://127.0.0.1:12345"), other) << uri;
    }
}

TEST(DesktopLinkRules, OriginsOfAddresses) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"http://127.0.0.1:12345/a", "http://127.0.0.1:12345"},
        {"HTTPS://Example.COM/x", "https://example.com:443"},
        {"http://h", "http://h:80"},
        {"http://h:80?q", "http://h:80"},
        {"http://a:b@h:0081#f", "http://h:81"},
        {"http://[::1]:8080/", "http://[::1]:8080"},
        {"http://[::1]/", "http://[::1]:80"},
        {"http://[::1", ""},
        {"http://h:x/", ""},
        {"http:///a", ""},
        {"http:h", ""},
        {"ftp://h/", ""},
        {"127.0.0.1:12345", ""},
        {"", ""},
    };
    for (const auto& [uri, origin] : cases) EXPECT_EQ(desktop::originOf(uri), origin) << uri;
}

TEST(DesktopLinkRules, DownloadNamesStayInTheFolder) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"video_caller.zip", "video_caller.zip"},
        {"../note.txt", "note.txt"},
        {"/etc/passwd", "passwd"},
        {"a\\..\\b.txt", "b.txt"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"a\nb\x7f.txt", "ab.txt"},
        {"中文 名.mp4", "中文 名.mp4"},
    };
    for (const auto& [suggested, name] : cases) {
        EXPECT_EQ(desktop::downloadFileName(suggested), name) << suggested;
    }
}

TEST(DesktopLinkRules, FreeNamesNeverOverwrite) {
    const std::set<std::string> taken{"/d/a.zip", "/d/a (1).zip", "/d/.rc", "/d/plain"};
    const auto isTaken = [&](const std::string& p) { return taken.count(p) > 0; };
    EXPECT_EQ(desktop::freeDownloadPath("/d", "a.zip", isTaken), "/d/a (2).zip");
    EXPECT_EQ(desktop::freeDownloadPath("/d", "b.zip", isTaken), "/d/b.zip");
    EXPECT_EQ(desktop::freeDownloadPath("/d", ".rc", isTaken), "/d/.rc (1)");
    EXPECT_EQ(desktop::freeDownloadPath("/d", "plain", isTaken), "/d/plain (1)");
}

}  // namespace
