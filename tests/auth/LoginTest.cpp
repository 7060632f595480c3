#include <gtest/gtest.h>

#include "auth/AuthApi.h"
#include "auth/AuthTestEnv.h"
#include "core/Config.h"
#include "utils/Jwt.h"
#include "utils/Password.h"

namespace {

using authtest::AuthApi;

constexpr const char* kOk = R"({"status":true,"statusCode":0,"msg":"OK","data":true})";
constexpr const char* kWrong = R"({"status":false,"statusCode":1,"msg":"管理员密码错误","data":{}})";

authtest::Answer login(AuthApi& api, const std::string& body,
                       std::map<std::string, std::string> headers = {}, const std::string& peer = "192.168.1.7") {
    return api.call("POST", "/api/login/admin", peer, std::move(headers), body);
}

TEST(AdminLogin, PasswordTable) {
    std::string hashed = utils::HashAdminPassword("Right pw");
    struct Case {
        const char* name;
        std::string stored;
        std::string body;
        bool accepted;
    } cases[] = {
        {"hash, right", hashed, R"({"password":"Right pw"})", true},
        {"hash, key in other case", hashed, R"({"Password":"Right pw"})", true},
        {"hash, other letter case", hashed, R"({"password":"right pw"})", false},
        {"hash, no password", hashed, "{}", false},
        {"hand-typed, right", "plain", R"({"password":"plain"})", true},
        {"hand-typed, wrong", "plain", R"({"password":"Plain"})", false},
        {"empty stored, none sent", "", "{}", false},
        {"empty stored, empty sent", "", R"({"password":""})", false},
    };
    AuthApi api;
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        authtest::useConfig([&](config::Config& cfg) { cfg.general.adminPassword = c.stored; });
        // One address per case: repeated failures from one address would be held back.
        const std::string peer = "192.168.2." + std::to_string(++caseNumber);
        testing::internal::CaptureStdout();
        auto a = login(api, c.body, {}, peer);
        std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, c.accepted ? kOk : kWrong);
        EXPECT_EQ(a.setCookie.empty(), !c.accepted);
        if (!c.accepted) {
            EXPECT_NE(log.find("Error:管理员密码错误, address " + peer + "; Api:/api/login/admin"), std::string::npos)
                << log;
        }
    }
}

TEST(AdminLogin, CookieAndTokenOfASuccessfulLogin) {
    AuthApi api;
    authtest::useConfig([](config::Config& c) {
        c.general.adminPassword = "pw";
        c.jwt.expiresAt = 0;
        c.jwt.issuer = c.jwt.audience = c.jwt.subject = "";
    });
    auto a = login(api, R"({"password":"pw"})");
    ASSERT_EQ(a.body, kOk);
    std::string token = a.setCookie.substr(std::string("adminToken=").size(),
                                           a.setCookie.find(';') - std::string("adminToken=").size());
    EXPECT_EQ(a.setCookie, "adminToken=" + token + "; Path=/; HttpOnly");
    EXPECT_EQ(authtest::tokenSegment(token, 0), R"({"alg":"RS256","typ":"JWT"})");

    utils::JwtUserToken verifier;
    verifier.PublicKey = authtest::serverKeys().publicPem;
    auto claims = verifier.ParseToken(token);
    ASSERT_TRUE(claims) << claims.error().text();
    EXPECT_EQ(claims->userId, "admin");
    EXPECT_EQ(claims->userType, "admin");
    EXPECT_EQ(claims->iss, "demo");
    EXPECT_EQ(claims->aud, std::vector<std::string>{"demo"});
    EXPECT_EQ(claims->sub, "somebody");
    EXPECT_EQ(*claims->exp - *claims->iat, 86400);

    // A token outlives a change of issuer or audience.
    core::UpdateConfig([](config::Config& c) { c.jwt.issuer = c.jwt.audience = "changed"; c.general.isAdminLogin = true; });
    auto admitted = api.call("GET", "/api/app/getConfig", "192.168.1.7", {{"Cookie", "adminToken=" + token}});
    EXPECT_EQ(admitted.status, 200);
}

TEST(AdminLogin, BadBodiesAndForeignPages) {
    AuthApi api;
    authtest::useConfig([](config::Config& c) { c.general.adminPassword = "pw"; c.system.Env = "release"; });
    auto a = login(api, "not json");
    EXPECT_EQ(a.body, R"({"status":false,"statusCode":5,"msg":"Parameter error","data":{}})");
    a = login(api, R"({"password":"pw"})", {{"Host", "192.168.1.5:12345"}, {"Origin", "http://evil.example"}});
    EXPECT_EQ(a.status, 401);
    EXPECT_EQ(a.body, authtest::kRefusal);
    EXPECT_TRUE(a.setCookie.empty());
    a = login(api, R"({"password":"pw"})", {{"Host", "192.168.1.5:12345"}, {"Origin", "http://192.168.1.5:12345"}});
    EXPECT_EQ(a.body, kOk);
}

TEST(AdminLogin, UnusablePrivateKeyAnswersCodeOne) {
    authtest::TempDir dir;
    std::string bad = dir.file("bad.key");
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("no key here", f);
    std::fclose(f);
    authtest::useConfig([&](config::Config& c) { c.general.adminPassword = "pw"; c.jwt.privateKeyPath = bad; });
    AuthApi api;
    auto a = login(api, R"({"password":"pw"})");
    EXPECT_EQ(a.body, R"({"status":false,"statusCode":1,"msg":"invalid key: Key must be a PEM encoded PKCS1 or PKCS8 key","data":{}})");
}

}  // namespace
