#pragma once
// The per-request log line and the fault-recovery report, written to standard output.
#include <chrono>
#include <string>
#include <string_view>

#include "http/Context.h"

namespace http {

// The client's address: the direct peer, or, when the peer is a trusted local proxy (127.0.0.1
// or 0.0.0.0) and `trustForwarded` is set, the nearest untrusted address of X-Forwarded-For.
std::string clientIp(const Request& req, bool trustForwarded);

// "[HTTP] 2024/05/01 - 12:00:00 | 200 |   1.234ms |   127.0.0.1 | GET     "/path?q"" plus newline;
// " | cut" before the newline for a streamed answer whose source failed part-way (sent without
// its end).
std::string formatRequestLine(const Request& req, int status, std::chrono::nanoseconds latency,
                              std::string_view ip, bool cut = false);

// The report of an exception that escaped a handler.
std::string formatRecoveryReport(const Request& req, std::string_view what);

}  // namespace http
