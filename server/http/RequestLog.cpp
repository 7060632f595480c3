/*
 * Builds log text for requests and for recovered exceptions, and works out which client address to
 * report. The functions return strings and write nothing themselves. Both kinds of line share the
 * timestamp and the quoting of path and query.
 */
#include "http/RequestLog.h"

#include "http/HeaderParams.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

namespace http {
namespace {

// The buffer has the size of an IPv6 address, which also holds an IPv4 one. inet_pton takes bare
// addresses only, so a hop with a port is rejected.
bool isIpAddress(const std::string& s) {
    unsigned char buf[sizeof(struct in6_addr)];
    return inet_pton(AF_INET, s.c_str(), buf) == 1 || inet_pton(AF_INET6, s.c_str(), buf) == 1;
}

bool isTrustedProxy(std::string_view ip) { return ip == "127.0.0.1" || ip == "0.0.0.0"; }

// Formatted once a second per thread: localtime_r takes a process-wide lock.
std::string localTimestamp() {
    thread_local std::time_t second = -1;
    thread_local char text[32];
    std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm tm{};
        localtime_r(&now, &tm);
        std::strftime(text, sizeof text, "%Y/%m/%d - %H:%M:%S", &tm);
        second = now;
    }
    return text;
}

// A duration the way people read it: 850ns, 12.5µs, 3.25ms, 1.5s.
std::string formatLatency(std::chrono::nanoseconds d) {
    // The unit is chosen by magnitude and trailing zeros are cut: 12500 ns is formatted as
    // "12.500000" and becomes "12.5µs".
    long long ns = d.count();
    if (ns < 1000) return std::to_string(ns) + "ns";
    const char* unit = "s";
    double value = static_cast<double>(ns) / 1e9;
    if (ns < 1000000) {
        unit = "µs";
        value = static_cast<double>(ns) / 1e3;
    } else if (ns < 1000000000) {
        unit = "ms";
        value = static_cast<double>(ns) / 1e6;
    }
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6).ptr;
    while (end[-1] == '0') --end;
    // A whole number has lost all its decimals by now, so 1000 ns stands at "1." and becomes
    // "1µs". The dot also stopped the loop above from eating zeros of the integer part.
    if (end[-1] == '.') --end;
    return std::string(buf, end) + unit;
}

// Quotes client-supplied text so that it cannot forge or break log lines.
std::string quoteForLog(std::string_view text) {
    std::string out = "\"";
    // Unsigned bytes matter here: with a signed char, UTF-8 bytes would be negative and count as
    // control characters. They pass unchanged, while a newline becomes \x0a.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string pathWithQuery(const Request& req) {
    return req.rawQuery.empty() ? req.path : req.path + "?" + req.rawQuery;
}

}  // namespace

// The header counts only when the direct peer is itself a trusted proxy; otherwise a client could
// name any address. An absent header, or a malformed hop met before a usable one, falls back to
// the peer address.
std::string clientIp(const Request& req, bool trustForwarded) {
    if (trustForwarded && isTrustedProxy(req.peerAddress)) {
        std::string forwarded = req.header("X-Forwarded-For");
        std::vector<std::string_view> hops = splitList(forwarded, ',');
        // Walk from the nearest hop back; trusted hops are skipped, a malformed one ends the walk.
        for (std::size_t i = hops.size(); i-- > 0;) {
            std::string hop(hops[i]);
            if (!isIpAddress(hop)) break;
            if (i == 0 || !isTrustedProxy(hop)) return hop;
        }
    }
    return req.peerAddress;
}

std::string formatRequestLine(const Request& req, int status, std::chrono::nanoseconds latency,
                              std::string_view ip, bool cut) {
    // "[HTTP] <time> | <status, 3 wide> | <latency, 13 wide> | " (widths in bytes, as printf pads)
    const std::string statusText = std::to_string(status), latencyText = formatLatency(latency);
    std::string line = "[HTTP] ";
    line.append(localTimestamp()).append(" | ");
    if (statusText.size() < 3) line.append(3 - statusText.size(), ' ');
    line.append(statusText).append(" | ");
    // The micro sign takes two bytes in UTF-8, so "12.5µs" counts as 7, gets 6 spaces and looks
    // one column narrower.
    if (latencyText.size() < 13) line.append(13 - latencyText.size(), ' ');
    line.append(latencyText).append(" | ");
    if (ip.size() < 15) line.append(15 - ip.size(), ' ');
    line.append(ip).append(" | ").append(req.method);
    if (req.method.size() < 7) line.append(7 - req.method.size(), ' ');
    return line + " " + quoteForLog(pathWithQuery(req)) + (cut ? " | cut" : "") + "\n";
}

// The exception text is quoted like the path, so a line break inside it cannot split the report.
std::string formatRecoveryReport(const Request& req, std::string_view what) {
    return "[Recovery] " + localTimestamp() + " panic recovered: " + req.method + " " +
           quoteForLog(pathWithQuery(req)) + ": " + quoteForLog(what) + "\n";
}

}  // namespace http
