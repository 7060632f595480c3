/*
 * Judges where a request comes from, using its headers and peer address. Origin and Host go
 * through the same authority parser, so their hosts compare in lower case and their ports as
 * numbers. An Origin or Host that cannot be parsed counts against the request: it is then
 * cross-site, or not local.
 */
#include "middleware/RequestOrigin.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace middleware {

namespace {

struct Authority {
    std::string host;  // lower case; IPv6 literals without brackets
    std::optional<unsigned> port;
};

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

std::optional<unsigned> parsePort(std::string_view s) {
    // Five digits at most keep the sum from overflowing; 70000 gets through here and fails the
    // range check below.
    if (s.empty() || s.size() > 5) return std::nullopt;
    unsigned v = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + static_cast<unsigned>(ch - '0');
    }
    if (v > 65535) return std::nullopt;
    return v;
}

// "host", "host:port", "[v6]" or "[v6]:port".
std::optional<Authority> parseAuthority(std::string_view s) {
    Authority a;
    std::string_view rest;
    if (!s.empty() && s.front() == '[') {
        auto close = s.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        a.host = lower(s.substr(1, close - 1));
        rest = s.substr(close + 1);
    } else {
        // Without brackets the first colon starts the port, so a bare "::1" leaves an empty host
        // and is rejected.
        auto colon = s.find(':');
        a.host = lower(s.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : s.substr(colon);
    }
    if (a.host.empty()) return std::nullopt;
    if (!rest.empty()) {
        if (rest.front() != ':') return std::nullopt;
        a.port = parsePort(rest.substr(1));
        if (!a.port) return std::nullopt;
    }
    return a;
}

std::optional<unsigned> defaultPort(std::string_view scheme) {
    if (scheme == "http") return 80u;
    if (scheme == "https") return 443u;
    return std::nullopt;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buf[16];
    return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

bool isLoopbackAddress(const std::string& address) {
    unsigned char v4[4];
    if (inet_pton(AF_INET, address.c_str(), v4) == 1) return v4[0] == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
    // In an IPv4-mapped IPv6 address the last four bytes hold the IPv4 address, so byte 12 is its
    // first octet.
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

bool hasHeader(const http::Request& req, const char* name) {
    return req.headers.find(name) != req.headers.end();
}

}  // namespace

bool IsCrossSiteRequest(const http::Request& req) {
    auto origin = req.headers.find("Origin");
    // Without an Origin there is nothing to compare, and the request passes as not cross-site.
    if (origin == req.headers.end()) return false;
    std::string_view text = origin->second;
    auto sep = text.find("://");
    if (sep == std::string_view::npos) return true;  // "null" and anything unreadable
    std::string scheme = lower(text.substr(0, sep));
    auto from = parseAuthority(text.substr(sep + 3));
    auto host = parseAuthority(req.header("Host"));
    if (!from || !host || from->host != host->host) return true;
    auto fromPort = from->port ? from->port : defaultPort(scheme);
    // A Host without a port names the default port of the scheme the browser used.
    auto hostPort = host->port ? host->port : defaultPort(scheme);
    // An https Origin without a port gives 443: it matches a Host without a port, but not one
    // ending in ":8080". A scheme other than http or https needs an explicit port, or the request
    // counts as cross-site.
    return !fromPort || fromPort != hostPort;
}

bool IsCrossSiteFetch(const http::Request& req) {
    return lower(req.header("Sec-Fetch-Site")) == "cross-site";
}

bool IsLocalMachineRequest(const http::Request& req) {
    if (!isLoopbackAddress(req.peerAddress)) return false;
    // A proxy on this machine also connects from loopback, so the mere presence of a forwarding
    // header, even an empty one, rules the request out.
    if (hasHeader(req, "Forwarded") || hasHeader(req, "X-Forwarded-For") ||
        hasHeader(req, "X-Real-IP"))
        return false;
    auto host = parseAuthority(req.header("Host"));
    // A domain name that resolves to loopback brings a browser here from this machine too, but
    // Host then carries that name, so only "localhost" and IP literals are accepted.
    return host && (host->host == "localhost" || isIpLiteral(host->host));
}

}  // namespace middleware
