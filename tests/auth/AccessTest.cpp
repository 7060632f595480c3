/*
 * Checks who gets through the admin access middleware, by sending requests straight into the
 * router with a chosen peer address and chosen headers. Most tests walk a table of cases and
 * compare the body, which tells whether a request was admitted as local, admitted by its token, or
 * refused. They share the live configuration, which the fixture resets before each test and
 * setLogin changes while the router stays in place.
 */
#include <gtest/gtest.h>

#include "auth/AuthApi.h"
#include "auth/AuthTestEnv.h"
#include "core/Config.h"

namespace {

using authtest::AuthApi;
using authtest::kRefusal;

constexpr const char* kLocal = R"({"status":true,"statusCode":0,"msg":"OK","data":"local"})";
constexpr const char* kByToken = R"({"status":true,"statusCode":0,"msg":"OK","data":"token:admin"})";

class Access : public testing::Test {
protected:
    // The reset keeps a login switch or key path changed by one test from reaching the next. The
    // switch keeps its default here, and the tests that expect the local answer without calling
    // setLogin first depend on that default being off.
    void SetUp() override {
        authtest::useConfig([](config::Config& c) { c.general.adminPassword = "right"; });
    }
    void setLogin(bool on) {
        core::UpdateConfig([on](config::Config& c) { c.general.isAdminLogin = on; });
    }
    static std::map<std::string, std::string> cookie(const std::string& token) {
        return {{"Cookie", "adminToken=" + token}};
    }
    // Compares the text, not the pointers, and derives the status from the body: the refusal goes
    // with 401, the other bodies with 200.
    void expectAnswer(const authtest::Answer& a, const char* body) {
        EXPECT_EQ(a.status, std::string(body) == kRefusal ? 401 : 200);
        EXPECT_EQ(a.body, body);
    }
    AuthApi api;
};

// The network peer and the foreign host name each appear without and with a valid token, so the
// pair shows that the token alone turns the refusal into an admission.
TEST_F(Access, LoginOffAdmitsThisMachineAndAsksOthersForAToken) {
    std::string token = authtest::issuedToken(authtest::serverKeys(), "admin");
    struct Case {
        const char* name;
        std::string peer, host;
        std::map<std::string, std::string> headers;
        const char* body;
    } cases[] = {
        {"loopback, localhost", "127.0.0.1", "localhost:12345", {}, kLocal},
        {"loopback v6, IP host", "::1", "[::1]:12345", {}, kLocal},
        {"network peer", "192.168.1.7", "192.168.1.5:12345", {}, kRefusal},
        {"network peer with a token", "192.168.1.7", "192.168.1.5:12345", cookie(token), kByToken},
        {"foreign host name", "127.0.0.1", "evil.example:12345", {}, kRefusal},
        {"foreign host name with a token", "127.0.0.1", "evil.example:12345", cookie(token), kByToken},
        {"network peer with a bad token", "192.168.1.7", "192.168.1.5:12345", cookie("x.y.z"), kRefusal},
        {"proxied", "127.0.0.1", "localhost", {{"X-Forwarded-For", "203.0.113.9"}}, kRefusal},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set from the table in each case, because call would otherwise fill in its own default
        // host.
        c.headers["Host"] = c.host;
        expectAnswer(api.call("GET", "/api/app/getConfig", c.peer, c.headers), c.body);
        // The two routes sit in separate groups that each install the middleware, so both are
        // tried.
        expectAnswer(api.call("POST", "/api/sfm/pathDir", c.peer, c.headers), c.body);
    }
}

TEST_F(Access, LoginOnRefusesEverythingButAValidAdminToken) {
    setLogin(true);
    using authtest::claimsJson;
    // The hand-made tokens are valid from 5 seconds ago until 60 seconds ahead, so their refusal
    // cannot come from the dates and has to come from the algorithm or the signature.
    std::int64_t now = authtest::nowSeconds();
    struct Case {
        const char* name;
        std::map<std::string, std::string> headers;
        const char* body;
    } cases[] = {
        {"no cookie", {}, kRefusal},
        {"empty cookie", {{"Cookie", "adminToken="}}, kRefusal},
        {"garbage", cookie("garbage"), kRefusal},
        {"expired", cookie(authtest::issuedToken(authtest::serverKeys(), "admin", -10)), kRefusal},
        {"other key pair", cookie(authtest::issuedToken(authtest::otherKeys(), "admin")), kRefusal},
        {"HS256 with the public key text",
         cookie(authtest::hs256Token(claimsJson(now + 60, now - 5), authtest::serverKeys().publicPem)),
         kRefusal},
        {"alg none", cookie(authtest::unsignedToken("none", claimsJson(now + 60, now - 5))), kRefusal},
        {"user type normal", cookie(authtest::issuedToken(authtest::serverKeys(), "normal")), kRefusal},
        {"valid", cookie(authtest::issuedToken(authtest::serverKeys(), "admin")), kByToken},
        {"valid among other cookies",
         {{"Cookie", "theme=dark; adminToken=" + api.loginToken("right") + "; lang=zh"}}, kByToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With login on, the loopback peer has no privilege left, so both peers must get the same
        // answer.
        for (const char* peer : {"127.0.0.1", "192.168.1.7"}) {
            expectAnswer(api.call("GET", "/api/app/getConfig", peer, c.headers), c.body);
            expectAnswer(api.call("POST", "/api/sfm/pathDir", peer, c.headers), c.body);
        }
    }
}

TEST_F(Access, PublicRoutesStayOpen) {
    for (bool on : {false, true}) {
        setLogin(on);
        // This peer and host, with no token, would be refused on the protected routes whether
        // login is on or off.
        auto a = api.call("GET", "/api/app/data", "192.168.1.7", {{"Host", "media.example"}});
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, R"({"status":true,"statusCode":0,"msg":"OK","data":"public"})");
    }
}

// The origin has to agree with the Host down to the port: an origin on port 3000 is refused for a
// Host on port 12345, even from loopback and with a valid token. The literal origin null is
// refused too.
TEST_F(Access, ForeignOriginIsRefusedEvenWithAToken) {
    std::string token = authtest::issuedToken(authtest::serverKeys(), "admin");
    struct Case {
        std::string peer, host, origin;
        const char* body;
    } cases[] = {
        {"192.168.1.7", "192.168.1.5:12345", "http://evil.example", kRefusal},
        {"192.168.1.7", "192.168.1.5:12345", "null", kRefusal},
        {"192.168.1.7", "192.168.1.5:12345", "http://192.168.1.5:12345", kByToken},
        {"127.0.0.1", "localhost:12345", "http://localhost:3000", kRefusal},
    };
    for (bool on : {false, true}) {
        setLogin(on);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.origin);
            auto headers = cookie(token);
            headers["Host"] = c.host;
            headers["Origin"] = c.origin;
            expectAnswer(api.call("PUT", "/api/app/setConfig", c.peer, headers), c.body);
        }
    }
}

// The same router answers all three calls, so the middleware has to look at the switch on each
// request and not just when it is built.
TEST_F(Access, SwitchTakesEffectWithoutARestart) {
    expectAnswer(api.call("GET", "/api/app/getConfig", "127.0.0.1"), kLocal);
    setLogin(true);
    expectAnswer(api.call("GET", "/api/app/getConfig", "127.0.0.1"), kRefusal);
    setLogin(false);
    expectAnswer(api.call("GET", "/api/app/getConfig", "127.0.0.1"), kLocal);
}

TEST_F(Access, UnreadableKeyFileFailsTheRequest) {
    setLogin(true);
    std::string token = authtest::issuedToken(authtest::serverKeys(), "admin");
    // The token was signed beforehand from key text held in memory, so it is a good one and the
    // changed key path is what makes the request fail. The error leaves dispatch as an exception
    // instead of becoming a refusal.
    core::UpdateConfig([](config::Config& c) { c.jwt.publicKeyPath = "/nonexistent/public.key"; });
    http::Context c;
    c.req.method = "GET";
    c.req.path = c.req.target = "/api/app/getConfig";
    c.req.peerAddress = "127.0.0.1";
    c.req.headers.emplace("Cookie", "adminToken=" + token);
    EXPECT_THROW(api.router().dispatch(c), std::runtime_error) << "the HTTP layer answers 500";
}

}  // namespace
