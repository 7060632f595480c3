/*
 * Runs the auth routes behind a real HTTP server on loopback and checks the answers a client gets.
 * The server runs on its own thread while the test sends its requests in order: one without a
 * token, one with a foreign Host, then a login whose cookie is used again after the admin login
 * switch is turned on.
 */
#include <gtest/gtest.h>

#include <thread>

#include "auth/AuthApi.h"
#include "auth/AuthTestEnv.h"
#include "core/Config.h"
#include "http/Server.h"
#include "support/HttpClient.h"

namespace {

// The peer address comes from a real loopback socket here, not from the test.
TEST(AccessOverHttp, LoopbackPeerHostCheckAndLoginCookie) {
    authtest::useConfig([](config::Config& c) { c.general.adminPassword = "pw"; });
    authtest::AuthApi api;
    http::ServerOptions options;
    options.host = "127.0.0.1";
    // Port 0 lets the system choose a free port, so the client can only ask for the number after
    // listen.
    options.port = 0;
    options.logRequests = false;
    http::Server server(options, api.router());
    server.listen();
    std::thread serving([&] { server.run(); });

    testsupport::HttpClient client(server.port());
    auto local = client.request("GET", "/api/app/getConfig");
    EXPECT_EQ(local.status, 200);
    EXPECT_EQ(local.body, R"({"status":true,"statusCode":0,"msg":"OK","data":"local"})");

    auto rebound = client.request("GET", "/api/app/getConfig", "", {{"Host", "evil.example"}});
    EXPECT_EQ(rebound.status, 401);
    EXPECT_EQ(rebound.body, authtest::kRefusal);

    auto login = client.request("POST", "/api/login/admin", R"({"password":"pw"})",
                                {{"Content-Type", "application/json"}});
    std::string cookie = login.header("Set-Cookie");
    ASSERT_EQ(cookie.rfind("adminToken=", 0), 0u) << login.body;
    ASSERT_TRUE(cookie.ends_with("; Path=/; HttpOnly"));
    // Only the name=value part goes back in a Cookie header, without the attributes after the
    // first semicolon.
    std::string pair = cookie.substr(0, cookie.find(';'));

    core::UpdateConfig([](config::Config& c) { c.general.isAdminLogin = true; });
    EXPECT_EQ(client.request("GET", "/api/app/getConfig").status, 401);
    // With the token, even the Host that was refused above is admitted.
    auto admitted = client.request("GET", "/api/app/getConfig", "",
                                   {{"Host", "evil.example"}, {"Cookie", pair}});
    EXPECT_EQ(admitted.status, 200);
    EXPECT_EQ(admitted.body, R"({"status":true,"statusCode":0,"msg":"OK","data":"token:admin"})");

    // The serving thread can only be joined once run returns, so the shutdown comes first.
    server.shutdown();
    serving.join();
}

}  // namespace
