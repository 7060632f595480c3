// The four play routes: opening on the server machine through the opener seam, the switch that
// refuses it, and the play record.
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "core/Config.h"
#include "core/Keys.h"
#include "media/MediaApi.h"
#include "platform/Opener.h"
#include "processors/Resources.h"
#include "utils/Password.h"

namespace {

namespace fs = std::filesystem;

// Puts a shell script in the place of the system's opener through TROVIX_OPENER. A test sends a
// request, then reads with opened() what the script was asked to open, so nothing is really opened
// on the machine that runs the tests.
class PlayRoutes : public mediatest::MediaApiTest {
protected:
    void SetUp() override {
        MediaApiTest::SetUp();
        opener_ = server().dir() / "opener.sh";
        log_ = server().dir() / "opened.txt";
        // The shell's printf repeats its format for each argument, so one argument "a" is logged
        // as "a|" and two as "a|b|"; the echo then ends the line. The closing test is the script's
        // last command and so sets its exit status: 1 for /fail/me, 0 for other paths.
        std::ofstream(opener_) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << log_.string() << "'\necho >> '"
                               << log_.string() << "'\n[ \"$1\" != \"/fail/me\" ]\n";
        fs::permissions(opener_, fs::perms::owner_all);
        ::setenv("TROVIX_OPENER", opener_.c_str(), 1);
        media_ = server().dir() / "media";
        fs::create_directories(media_ / "show");
        // The cases also name show/deleted.mp4 and show/gone.mp4, which are not made here: they
        // stand for files that are missing from the disk.
        for (const char* f : {"show/ep1.mp4", "show/ep2.mp4", "-dash.mp4"}) std::ofstream(media_ / f) << "x";
    }
    void TearDown() override {
        ::unsetenv("TROVIX_OPENER");
        // Put back here as well as in the test that sets it, so that a test left early does not
        // pass a refusing server on to the next one.
        core::UpdateConfig([](config::Config& c) { c.general.notAllowServerOpenFile = false; });
        MediaApiTest::TearDown();
    }
    // Each line the opener wrote: its arguments, each followed by "|".
    std::vector<std::string> opened() {
        // Reading also empties the log: the file is removed, so the next call reports just what
        // was opened since. When the script has not run there is no file, the loop reads nothing
        // and the list is empty.
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        fs::remove(log_);
        return lines;
    }
    std::string path(const std::string& rel) { return (media_ / rel).string(); }

    fs::path opener_, log_, media_;
};

// The resource routes check that the episode's file exists and answer 2101 if not, even for the
// folder route, whose folder is there. The dramaSeries route makes no such check: the missing
// gone.mp4 is still handed to the opener and answered with 0.
TEST_P(PlayRoutes, OpenRoutesTable) {
    std::vector<std::string> eps, otherEps;
    const std::string res = addResource({path("show/ep1.mp4"), path("show/ep2.mp4")}, &eps);
    const std::string other = addResource({path("show/ep1.mp4")}, &otherEps);
    const std::string deleted = addResource({path("show/deleted.mp4")});
    const std::string emptyPath = addResource({""});
    const std::string noEpisodes = addResource({});
    const std::string gone = addEpisode(res, path("show/gone.mp4"), 9);

    // An empty `opened` means the opener must not have run; otherwise it is the one full log line
    // expected, with its closing "|".
    struct Case { std::string target; std::int64_t code; std::string opened; };
    const std::vector<Case> cases{
        {"/api/play/open/resource/" + res, 0, path("show/ep1.mp4") + "|"},
        {"/api/play/open/resource/" + res + "?dramaSeriesId=" + eps[1], 0, path("show/ep2.mp4") + "|"},
        {"/api/play/open/resource/" + res + "?dramaSeriesId=" + otherEps[0], 2100, ""},
        {"/api/play/open/resource/" + emptyPath, 2100, ""},
        {"/api/play/open/resource/" + noEpisodes, 2100, ""},
        {"/api/play/open/resource/" + deleted, 2101, ""},
        {"/api/play/open/resource/no-such-resource", 2000, ""},
        {"/api/play/open/dramaSeries/" + eps[1], 0, path("show/ep2.mp4") + "|"},
        {"/api/play/open/dramaSeries/" + gone, 0, path("show/gone.mp4") + "|"},
        {"/api/play/open/dramaSeries/no-such-episode", 1, ""},
        {"/api/play/open/resource/folder/" + res, 0, path("show") + "|"},
        {"/api/play/open/resource/folder/" + deleted, 2101, ""},
        {"/api/play/open/resource/folder/" + noEpisodes, 2100, ""},
    };
    // The log is drained after each request, so a stray opening is blamed on the case that caused
    // it.
    for (const Case& c : cases) {
        auto body = envelope("GET", c.target);
        EXPECT_EQ(body.at("statusCode").as_int64(), c.code) << c.target << " " << boost::json::serialize(body);
        if (c.code == 0) {
            EXPECT_EQ(body.at("msg").as_string(), "OK");
            EXPECT_EQ(body.at("data"), boost::json::value(true));
        }
        auto lines = opened();
        if (c.opened.empty())
            EXPECT_TRUE(lines.empty()) << c.target;
        else
            EXPECT_EQ(lines, std::vector<std::string>{c.opened}) << c.target;
    }
    (void)other;
}

TEST_P(PlayRoutes, SwitchRefusesOpeningButNotThePlayRecord) {
    std::vector<std::string> eps;
    const std::string res = addResource({path("show/ep1.mp4")}, &eps);
    core::UpdateConfig([](config::Config& c) { c.general.notAllowServerOpenFile = true; });
    for (const std::string& target : {"/api/play/open/resource/" + res, "/api/play/open/dramaSeries/" + eps[0],
                                      "/api/play/open/resource/folder/" + res}) {
        auto body = envelope("GET", target);
        EXPECT_EQ(body.at("statusCode").as_int64(), 9000) << target;
        EXPECT_EQ(body.at("msg").as_string(), "当前服务器已禁止此操作");
    }
    // The log was not read inside the loop, so this one check covers the three refused requests
    // together.
    EXPECT_TRUE(opened().empty());
    auto played = envelope("GET", "/api/play/update/" + res);
    EXPECT_EQ(played.at("statusCode").as_int64(), 0);
    // The count is 1 from the update request alone; the refused openings before it added nothing.
    EXPECT_EQ(processors::Resources{}.Info(res)->hot, 1);
    // Read live: switched back on, the same request opens.
    core::UpdateConfig([](config::Config& c) { c.general.notAllowServerOpenFile = false; });
    EXPECT_EQ(envelope("GET", "/api/play/open/resource/" + res).at("statusCode").as_int64(), 0);
    EXPECT_EQ(opened().size(), 1u);
}

// The open routes answer the owner at this machine (or an administrator's token), never another
// machine or a foreign page; the play record stays public.
TEST_P(PlayRoutes, OpeningIsForThisMachineOrAnAdministrator) {
    std::vector<std::string> eps;
    const std::string res = addResource({path("show/ep1.mp4")}, &eps);
    ASSERT_FALSE(core::initJwtCert("./cert/jwtPrivate.key", "./cert/jwtPublic.key"));
    // The configuration holds the hash, while the login below sends the plain password.
    core::UpdateConfig([](config::Config& c) { c.general.adminPassword = utils::HashAdminPassword("pw"); });
    auto login = call("POST", "/api/login/admin", R"({"password":"pw"})", {});
    const std::string cookie = login.header("Set-Cookie");
    ASSERT_NE(cookie.find("adminToken="), std::string::npos) << login.body;
    // A Cookie header carries just the name and value, so the attributes are cut off:
    // "adminToken=abc; Path=/" becomes "adminToken=abc". This relies on the token standing first
    // in Set-Cookie.
    const std::string token = cookie.substr(0, cookie.find(';'));

    // `adminLogin` is the isAdminLogin setting during the case. With it on, being at this machine
    // is no longer enough and a token is needed; a token does not help a cross-site request.
    struct Case {
        const char* name;
        bool adminLogin;
        http::Headers headers;
        bool opens;
    };
    const std::vector<Case> cases{
        {"this machine", false, {}, true},
        {"this machine, same-origin fetch", false, {{"Sec-Fetch-Site", "same-origin"}}, true},
        {"this machine, typed into the address bar", false, {{"Sec-Fetch-Site", "none"}}, true},
        {"another machine through a proxy", false, {{"X-Forwarded-For", "192.168.1.7"}}, false},
        {"a host name rebound to this machine", false, {{"Host", "evil.example"}}, false},
        {"a foreign page's image", false, {{"Sec-Fetch-Site", "cross-site"}}, false},
        {"a foreign page's fetch", false, {{"Origin", "http://evil.example"}}, false},
        {"another machine with a token", false, {{"X-Forwarded-For", "192.168.1.7"}, {"Cookie", token}}, true},
        {"a foreign page, even with a token", false, {{"Sec-Fetch-Site", "cross-site"}, {"Cookie", token}}, false},
        {"login on, no token", true, {}, false},
        {"login on, with a token", true, {{"Cookie", token}}, true},
    };
    const std::vector<std::string> targets{"/api/play/open/resource/" + res, "/api/play/open/dramaSeries/" + eps[0],
                                           "/api/play/open/resource/folder/" + res};
    for (const Case& c : cases) {
        core::UpdateConfig([&](config::Config& cfg) { cfg.general.isAdminLogin = c.adminLogin; });
        for (const std::string& target : targets) {
            SCOPED_TRACE(std::string(c.name) + " " + target);
            auto answer = get(target, c.headers);
            EXPECT_EQ(answer.status, c.opens ? 200 : 401) << answer.body;
            // A refusal has to come before the opener starts, so a 401 must leave the log empty.
            // The read also clears the log for the next target.
            EXPECT_EQ(opened().size(), c.opens ? 1u : 0u);
        }
        // The play record answers everyone.
        auto played = get("/api/play/update/" + res, c.headers);
        EXPECT_EQ(testsupport::ApiServer::json(played).at("statusCode").as_int64(), 0) << c.name;
    }
    // The fixture's TearDown puts back just notAllowServerOpenFile, so this setting is switched
    // off here.
    core::UpdateConfig([](config::Config& cfg) { cfg.general.isAdminLogin = false; });
}

TEST_P(PlayRoutes, OpenerFailureAndOptionLikePaths) {
    std::vector<std::string> eps;
    addResource({"/fail/me", "-dash.mp4", "--help"}, &eps);
    auto failed = envelope("GET", "/api/play/open/dramaSeries/" + eps[0]);
    EXPECT_EQ(failed.at("statusCode").as_int64(), 1);
    EXPECT_EQ(failed.at("msg").as_string(), "exit status 1");
    // Drops the line logged for /fail/me, which would otherwise come first in the comparison
    // below.
    opened();
    for (const auto& ep : {eps[1], eps[2]}) EXPECT_EQ(envelope("GET", "/api/play/open/dramaSeries/" + ep).at("statusCode").as_int64(), 0);
    // A relative path gets "./" in front, so the opener cannot take "--help" for an option. An
    // absolute path starts with "/" and needs no change, as the next check shows.
    EXPECT_EQ(opened(), (std::vector<std::string>{"./-dash.mp4|", "./--help|"}));
    EXPECT_EQ(platform::openerArgument("/abs/-x"), "/abs/-x");
    ::setenv("TROVIX_OPENER", "/nonexistent/opener", 1);
    // The variable was changed while the server runs, so the opener has to be looked up at the
    // time of the request. A program that cannot be started gives the same code 1 as one that
    // fails, with its path in the message.
    auto cannotRun = envelope("GET", "/api/play/open/dramaSeries/" + eps[1]);
    EXPECT_EQ(cannotRun.at("statusCode").as_int64(), 1);
    EXPECT_NE(cannotRun.at("msg").as_string().find("/nonexistent/opener"), std::string::npos);
}

TEST_P(PlayRoutes, PlayRecord) {
    std::vector<std::string> eps, otherEps;
    const std::string res = addResource({path("show/ep1.mp4"), path("show/ep2.mp4")}, &eps);
    addResource({path("x.mp4")}, &otherEps);
    const std::string noEpisodes = addResource({});
    struct Case { std::string target; std::int64_t code; std::string msg; std::int64_t hot; std::string lastFile; };
    // The order matters: the first three cases play the same resource, so its count grows 1, 2, 3.
    // An episode of another resource still counts as a play but leaves the last played file empty.
    // A `hot` of -1 marks a refused request, for which the record is not looked at.
    const std::vector<Case> cases{
        {"/api/play/update/" + res, 0, "OK", 1, path("show/ep1.mp4")},
        {"/api/play/update/" + res + "?dramaSeriesId=" + eps[1], 0, "OK", 2, path("show/ep2.mp4")},
        {"/api/play/update/" + res + "?dramaSeriesId=" + otherEps[0], 0, "OK", 3, ""},
        {"/api/play/update/no-such-resource", 2000, "资源不存在", -1, ""},
        {"/api/play/update/" + noEpisodes, 1, "没有找到播放剧集", -1, ""},
    };
    for (const Case& c : cases) {
        auto body = envelope("GET", c.target);
        EXPECT_EQ(body.at("statusCode").as_int64(), c.code) << c.target;
        EXPECT_EQ(body.at("msg").as_string(), c.msg) << c.target;
        if (c.hot < 0) continue;
        auto after = processors::Resources{}.Info(res);
        EXPECT_EQ(after->hot, c.hot) << c.target;
        EXPECT_EQ(after->lastPlayFile, c.lastFile) << c.target;
    }
}

TROVIX_DB_ENGINES(PlayRoutes);

}  // namespace
