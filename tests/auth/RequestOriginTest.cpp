#include <gtest/gtest.h>

#include <optional>

#include "middleware/RequestOrigin.h"

namespace {

// std::nullopt leaves a header out, while an empty string adds it with an empty value. The row
// with Origin "" relies on that difference: it is cross-site, a request without Origin is not.
http::Request request(const std::string& peer, std::optional<std::string> host,
                      std::optional<std::string> origin = std::nullopt,
                      std::optional<std::pair<std::string, std::string>> extra = std::nullopt) {
    http::Request r;
    r.peerAddress = peer;
    if (host) r.headers.emplace("Host", *host);
    if (origin) r.headers.emplace("Origin", *origin);
    if (extra) r.headers.emplace(extra->first, extra->second);
    return r;
}

TEST(RequestOrigin, CrossSiteTable) {
    struct Case {
        std::optional<std::string> origin;
        std::optional<std::string> host;
        bool crossSite;
    } cases[] = {
        {std::nullopt, "localhost:12345", false},
        {"http://localhost:12345", "localhost:12345", false},
        {"http://LOCALHOST:12345", "localhost:12345", false},
        {"http://192.168.1.5:12345", "192.168.1.5:12345", false},
        {"http://[::1]:12345", "[::1]:12345", false},
        {"http://media.example", "media.example", false},
        {"http://media.example:80", "media.example", false},
        {"https://media.example", "media.example", false},  // behind a TLS proxy
        {"null", "localhost:12345", true},
        {"", "localhost:12345", true},
        {"http://localhost:3000", "localhost:12345", true},
        {"http://127.0.0.1:12345", "localhost:12345", true},
        {"http://evil.example", "192.168.1.5:12345", true},
        {"https://media.example", "media.example:80", true},
        {"http://localhost:12345", std::nullopt, true},
        {"localhost:12345", "localhost:12345", true},
        {"ftp://localhost", "localhost", true},
        {"http://localhost:99999", "localhost:99999", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(middleware::IsCrossSiteRequest(request("127.0.0.1", c.host, c.origin)), c.crossSite)
            << "Origin " << c.origin.value_or("(none)") << ", Host " << c.host.value_or("(none)");
    }
}

// A row is local when the peer is loopback (all of 127.x, ::1 or the IPv4-mapped form), Host is
// localhost or an IP literal, and no forwarding header is present.
TEST(RequestOrigin, LocalMachineTable) {
    using Extra = std::pair<std::string, std::string>;
    struct Case {
        std::string peer;
        std::optional<std::string> host;
        // These rows pair a passing peer and Host with one forwarding header, so the header alone
        // turns the result.
        std::optional<Extra> extra;
        bool local;
    } cases[] = {
        {"127.0.0.1", "localhost:12345", std::nullopt, true},
        {"127.0.0.1", "LocalHost", std::nullopt, true},
        {"127.8.9.10", "127.0.0.1:12345", std::nullopt, true},
        {"::1", "[::1]:12345", std::nullopt, true},
        {"::ffff:127.0.0.1", "localhost", std::nullopt, true},
        {"127.0.0.1", "192.168.1.5:12345", std::nullopt, true},
        {"127.0.0.1", "evil.example:12345", std::nullopt, false},  // DNS rebinding
        {"127.0.0.1", "localhost.evil.example", std::nullopt, false},
        {"127.0.0.1", std::nullopt, std::nullopt, false},
        {"192.168.1.7", "localhost:12345", std::nullopt, false},
        {"::ffff:192.168.1.7", "localhost", std::nullopt, false},
        {"128.0.0.1", "localhost", std::nullopt, false},
        {"", "localhost", std::nullopt, false},
        {"127.0.0.1", "localhost", Extra{"X-Forwarded-For", "203.0.113.9"}, false},
        {"127.0.0.1", "localhost", Extra{"Forwarded", "for=203.0.113.9"}, false},
        {"127.0.0.1", "localhost", Extra{"X-Real-IP", "203.0.113.9"}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(middleware::IsLocalMachineRequest(request(c.peer, c.host, std::nullopt, c.extra)),
                  c.local)
            << "peer " << c.peer << ", Host " << c.host.value_or("(none)")
            << (c.extra ? ", " + c.extra->first : "");
    }
}

}  // namespace
