// Application data, settings and the update check, through HTTP.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/Config.h"
#include "core/Database.h"
#include "core/Keys.h"
#include "library/CannedHttpServer.h"
#include "library/LibraryApi.h"
#include "models/Entities.h"
#include "processors/App.h"
#include "utils/Password.h"

namespace libtest {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// Exercises the application data, settings, admin login and update check routes over HTTP, then
// compares the answers with the live configuration and with config.yaml on disk. That
// configuration is the shared state: tests change it through the settings route, or directly with
// core::UpdateConfig when they need a value the route would alter or refuse. Tests that log in set
// up the key pair first, then carry the token from the login cookie into later calls. For the
// update check, a small canned server plays the remote side.
const char* const kRefusal = R"({"status":false,"statusCode":401,"msg":"Unauthorized","data":false})";

// Builds a request body whose keys stand in the order getConfig answers them, so with an empty
// password its text can be compared with that answer directly. Several fields derive from the
// arguments: settings("Mine", false, "", {"h264"}) gives language "Mine-lang", isAutoCreateM3u8
// true and notAllowServerOpenFile false.
json::object settings(const std::string& logo, bool login, const std::string& password, std::vector<std::string> video) {
    json::array formats;
    for (auto& v : video) formats.emplace_back(v);
    return {{"logoName", logo},
            {"isAdminLogin", login},
            {"adminPassword", password},
            {"isAutoCreateM3u8", !login},
            {"language", logo + "-lang"},
            {"notAllowServerOpenFile", login},
            {"playVideoFormats", formats},
            {"playAudioFormats", json::array{"aac"}}};
}

class AppApi : public LibraryTest {
protected:
    // Sends the request by hand because it may need a Cookie header. An empty cookie sends none,
    // which is how the tests act as a client that is not logged in. The refusal is a JSON object
    // too, so a 401 answer parses the same way.
    Answer setConfig(const json::value& body, const std::string& cookie = "") {
        http::Headers h{{"Content-Type", "application/json"}};
        if (!cookie.empty()) h.emplace("Cookie", "adminToken=" + cookie);
        auto res = server().call("PUT", "/api/app/setConfig", str(body), h);
        Answer a;
        a.http = res.status;
        a.body = testsupport::ApiServer::json(res).as_object();
        return a;
    }
    // The token cookie of a successful login, or "" when the login is refused.
    std::string login(const std::string& password) {
        auto res = server().call("POST", "/api/login/admin", str(json::value{{"password", password}}));
        const std::string cookie = res.header("Set-Cookie");
        if (cookie.empty()) return "";
        // Takes what stands between the first '=' and the first ';'. For "adminToken=abc; Path=/"
        // these are at 10 and 14, so 3 characters are taken from position 11: "abc". Without a ';'
        // the length becomes huge and substr stops at the end of the text.
        return cookie.substr(cookie.find('=') + 1, cookie.find(';') - cookie.find('=') - 1);
    }
    std::string configFile() { return readFile(server().dir() / "config.yaml"); }
};

TEST_P(AppApi, DataAnswersSettingsFilesBasesAndPerformerBases) {
    const std::string pb = newPerformerBase(unique("pb"));
    const auto fb = newFilesBase(unique("fb"), pb);
    const auto data = ok("GET", "/api/app/data").as_object();
    std::vector<std::string> keys;
    for (const auto& kv : data) keys.emplace_back(kv.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"appConfig", "filesBases", "performerBases"}));
    // The exact text matters: this route answers without a login, so no further setting may appear
    // here.
    EXPECT_EQ(str(data.at("appConfig")), R"({"logoName":"Trovix","isAdminLogin":false})");
    const auto& filesBases = data.at("filesBases").as_array();
    EXPECT_EQ(text(filesBases.at(0).at("name")), "Default");  // migration's base, sort 0
    EXPECT_EQ(str(filesBases.back()), str(fb));
    const auto& performerBases = data.at("performerBases").as_array();
    EXPECT_EQ(text(performerBases.at(0).at("name")), "Default");
    EXPECT_EQ(text(performerBases.back().at("id")), pb);
}

TEST_P(AppApi, DataWithoutFilesBasesAnswersAnEmptyList) {
    useFreshDatabase();
    {
        // The inner block ends the session before the request is made. The condition "1 = 1"
        // matches every row, and a false result means that no error came back.
        auto s = core::DBS();
        ASSERT_FALSE(s.deleteWhere<models::FilesBases>(db::Cond("1 = 1")));
    }
    const auto data = ok("GET", "/api/app/data");
    EXPECT_EQ(str(data.at("filesBases")), "[]");
    EXPECT_EQ(data.at("performerBases").as_array().size(), 1u);
}

TEST_P(AppApi, DataReportsADatabaseFailure) {
    useFreshDatabase(false);  // no tables
    Answer a = call("GET", "/api/app/data");
    // Failures travel inside the body: the HTTP status stays 200, while status, code and message
    // tell what went wrong.
    EXPECT_EQ(a.http, 200);
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.code(), 1);
    EXPECT_NE(a.msg().find("filesBases"), std::string::npos) << a.msg();
    EXPECT_EQ(str(a.data()), "{}");
}

TEST_P(AppApi, GetConfigNeverGivesThePasswordOut) {
    // Written straight into the live configuration, bypassing the route and its hashing, so there
    // is a readable password that could leak.
    core::UpdateConfig([](config::Config& c) { c.general.adminPassword = "plain typed"; });
    const auto got = ok("GET", "/api/app/getConfig");
    EXPECT_EQ(str(got),
              R"({"logoName":"Trovix","isAdminLogin":false,"adminPassword":"","isAutoCreateM3u8":true,)"
              R"("language":"zhCn","notAllowServerOpenFile":false,"playVideoFormats":["h264","vp8","vp9","av1","hevc"],)"
              R"("playAudioFormats":["aac","opus","mp3","vorbis","pcm_s16le","pcm_s24le"]})");
}

TEST_P(AppApi, SetConfigStoresAHashAndRewritesTheFile) {
    ASSERT_FALSE(core::initJwtCert("./cert/jwtPrivate.key", "./cert/jwtPublic.key"));
    Answer a = setConfig(settings("Mine", false, "s3cret", {"h264"}));
    EXPECT_TRUE(a.data().as_bool()) << str(a.body);
    // Copied as a string, because the later calls replace the configuration and the old hash is
    // still needed for comparison.
    const std::string stored = core::GetConfig()->general.adminPassword;
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
    EXPECT_TRUE(utils::VerifyAdminPassword("s3cret", stored));
    EXPECT_EQ(configFile().find("s3cret"), std::string::npos);
    EXPECT_NE(configFile().find(stored), std::string::npos);

    // The same settings with an empty password, which is what getConfig has to answer after the
    // save.
    auto expected = settings("Mine", false, "", {"h264"});
    EXPECT_EQ(str(ok("GET", "/api/app/getConfig")), str(expected));
    EXPECT_EQ(str(ok("GET", "/api/app/data").at("appConfig")), R"({"logoName":"Mine","isAdminLogin":false})");

    // An empty password keeps the stored one; a new one replaces it.
    setConfig(settings("Mine", false, "", {"h264"}));
    // The whole stored string is compared, so hashing the empty password, or hashing the old one
    // again, would be noticed.
    EXPECT_EQ(core::GetConfig()->general.adminPassword, stored);
    EXPECT_FALSE(login("s3cret").empty());
    setConfig(settings("Mine", false, "other", {"h264"}));
    EXPECT_TRUE(login("s3cret").empty());
    EXPECT_FALSE(login("other").empty());

    // A restart reads what was written.
    const config::Config reread = core::initConf();
    const auto live = core::GetConfig();
    EXPECT_EQ(reread.general.logoName, "Mine");
    EXPECT_EQ(reread.general.adminPassword, live->general.adminPassword);
    EXPECT_EQ(reread.general.language, "Mine-lang");
    EXPECT_EQ(reread.play.playVideoFormats, std::vector<std::string>{"h264"});
    EXPECT_EQ(reread.play.playAudioFormats, std::vector<std::string>{"aac"});
    EXPECT_EQ(reread.system.updateSoftConfig, live->system.updateSoftConfig);  // other keys written as they were
}

TEST_P(AppApi, AnEmptyBodyClearsEverythingButThePassword) {
    core::UpdateConfig([](config::Config& c) { c.general.adminPassword = "kept"; });
    // Absent fields are not kept: they become empty strings, false and empty lists. The password
    // is the exception, since an absent one counts as empty and leaves the stored one alone.
    EXPECT_TRUE(setConfig(json::object{}).data().as_bool());
    EXPECT_EQ(str(ok("GET", "/api/app/getConfig")),
              R"({"logoName":"","isAdminLogin":false,"adminPassword":"","isAutoCreateM3u8":false,)"
              R"("language":"","notAllowServerOpenFile":false,"playVideoFormats":[],"playAudioFormats":[]})");
    EXPECT_EQ(core::GetConfig()->general.adminPassword, "kept");
    EXPECT_EQ(setConfig(json::value("x")).code(), 5);
    // Goes out as raw text, because the unquoted key makes it invalid JSON. The line before sends
    // valid JSON of the wrong type; both end in code 5.
    Answer bad = call("PUT", "/api/app/setConfig", "{logoName:1}");
    EXPECT_EQ(bad.code(), 5);
    EXPECT_EQ(bad.msg().rfind("Parameter error ", 0), 0u) << bad.msg();
}

TEST_P(AppApi, LoginCannotBeSwitchedOnWithoutAPassword) {
    const auto before = str(ok("GET", "/api/app/getConfig"));
    Answer a = setConfig(settings("New", true, "", {}));
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.code(), 1);
    EXPECT_EQ(a.msg(), "开启管理需登录前，请先设置管理密码");
    EXPECT_EQ(str(ok("GET", "/api/app/getConfig")), before);
    // The refusal must come before anything is saved, so neither the live settings nor the disk
    // may show a trace of the attempt.
    EXPECT_FALSE(fs::exists(server().dir() / "config.yaml"));
}

TEST_P(AppApi, SwitchingLoginOnProtectsTheAdminRoutesAtOnce) {
    ASSERT_FALSE(core::initJwtCert("./cert/jwtPrivate.key", "./cert/jwtPublic.key"));
    EXPECT_TRUE(setConfig(settings("L", true, "pw", {})).data().as_bool());
    auto refused = server().call("GET", "/api/app/getConfig");
    EXPECT_EQ(refused.status, 401);
    EXPECT_EQ(refused.body, kRefusal);
    // An empty body would switch the login off, so this call must be refused without a token.
    EXPECT_EQ(setConfig(json::object{}).http, 401);
    // The public data route still answers, and tells the client to ask for the password.
    EXPECT_EQ(str(ok("GET", "/api/app/data").at("appConfig")), R"({"logoName":"L","isAdminLogin":true})");

    const std::string token = login("pw");
    ASSERT_FALSE(token.empty());
    auto allowed = server().call("GET", "/api/app/getConfig", "", {{"Cookie", "adminToken=" + token}});
    EXPECT_EQ(allowed.status, 200);
    // With a password stored, switching on again needs none in the body.
    EXPECT_TRUE(setConfig(settings("L2", true, "", {}), token).data().as_bool());
    // With the token the same empty body is accepted. It sets isAdminLogin to false, so the next
    // request gets through without a cookie.
    EXPECT_TRUE(setConfig(json::object{}, token).data().as_bool());
    EXPECT_EQ(server().call("GET", "/api/app/getConfig").status, 200);
}

TEST_P(AppApi, ReadersNeverSeeAHalfWrittenSetting) {
    const auto one = settings("one", false, "", {"h264", "vp9", "av1"});
    auto two = settings("two-two-two", false, "", {"hevc"});
    // The helper would give true here for both bodies. Changing it makes them differ in a boolean
    // as well as in strings and list length, so a mixture of the two matches neither text.
    two["isAutoCreateM3u8"] = false;  // admin login stays off: the reader holds no token
    core::UpdateConfig([](config::Config& c) { c.general.adminPassword = "stored"; });
    ASSERT_TRUE(setConfig(one).ok());
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Even rounds send two and odd rounds send one. The last round is 39, so the settings end
        // up as one, which the checks after the join rely on.
        for (int i = 0; i < 40; ++i) setConfig(i % 2 ? one : two);
        done = true;
    });
    const std::string a = str(one), b = str(two);
    int reads = 0, mixed = 0;
    // Reads go on as long as the writer runs, and number at least 20 even if it finishes early.
    while (!done || reads < 20) {
        const std::string got = str(ok("GET", "/api/app/getConfig"));
        mixed += got != a && got != b;
        ++reads;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    EXPECT_EQ(str(ok("GET", "/api/app/getConfig")), a);
    EXPECT_EQ(core::initConf().general.logoName, "one");
}

TEST_P(AppApi, UpdateCheckAnswersTheRemoteBodyWhateverItsStatus) {
    CannedHttpServer remote([](const std::string& path) -> std::optional<std::string> {
        if (path == "/moved") return httpAnswer("302 Found", "", "Location: /updateConfig/updateSoftConfig.json\r\n");
        if (path == "/updateConfig/updateSoftConfig.json") return httpAnswer("200 OK", R"({"version":"9.9.9"})");
        return httpAnswer("404 Not Found", "<h1>not here</h1>");
    });
    // "/moved" shows that a redirect is followed to the final body, and "/missing" that the page
    // of a 404 is passed on like any other body.
    const std::pair<std::string, std::string> cases[] = {
        {"/updateConfig/updateSoftConfig.json", R"({"version":"9.9.9"})"},
        {"/moved", R"({"version":"9.9.9"})"},
        {"/missing", "<h1>not here</h1>"},
    };
    for (const auto& [path, body] : cases) {
        core::UpdateConfig([&](config::Config& c) { c.system.updateSoftConfig = remote.url(path); });
        EXPECT_EQ(text(ok("GET", "/api/updateSoftConfig")), body) << path;
    }
}

TEST_P(AppApi, UpdateCheckFailuresAnswerCode1) {
    CannedHttpServer remote([](const std::string& path) -> std::optional<std::string> {
        if (path == "/silent") return std::nullopt;
        // Announces 100 bytes, sends 11 and ends there. The request itself succeeds and reading
        // the body fails, which is why this case expects the other message prefix.
        return "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part";
    });
    // Finds a port where nobody listens: the server is destroyed when the lambda returns, and its
    // number is kept. The last ':' in the URL is the one before the port, not the one after
    // "http".
    const int closedPort = [] {
        CannedHttpServer gone([](const std::string&) { return std::string(); });
        const std::string u = gone.url("");
        return std::stoi(u.substr(u.rfind(':') + 1));
    }();
    struct Case {
        std::string url, prefix;
    } cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/x", "请求更新配置失败: "},
        {remote.url("/broken"), "读取更新配置失败: "},
        {"file:///etc/hostname", "请求更新配置失败: "},
        {"", "请求更新配置失败: "},
    };
    for (const auto& c : cases) {
        core::UpdateConfig([&](config::Config& cfg) { cfg.system.updateSoftConfig = c.url; });
        Answer a = call("GET", "/api/updateSoftConfig");
        EXPECT_FALSE(a.ok()) << c.url;
        EXPECT_EQ(a.code(), 1);
        EXPECT_EQ(a.msg().rfind(c.prefix, 0), 0u) << a.msg();
        // A message made of the prefix alone would hide the reason, so it has to be longer.
        EXPECT_GT(a.msg().size(), c.prefix.size()) << "the cause follows";
        EXPECT_EQ(str(a.data()), "{}");
    }
    // A server that accepts and never answers ends with the time limit.
    const auto start = std::chrono::steady_clock::now();
    // Called directly instead of through the route, so the test can pass a limit of 300 ms. The
    // bound of 3 seconds below leaves room for a slow machine and still catches a limit that is
    // ignored.
    auto silent = processors::App::GetUpdateSoftConfig(remote.url("/silent"), std::chrono::milliseconds(300));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ASSERT_FALSE(silent);
    EXPECT_EQ(silent.error().text().rfind("请求更新配置失败: ", 0), 0u) << silent.error().text();
}

TROVIX_DB_ENGINES(AppApi);

}  // namespace
}  // namespace libtest
