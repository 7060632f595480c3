/*
 * Turns one executed statement into a log entry on standard output. parseLogLevel picks the level
 * from text; logStatement decides from level, duration and error whether to write, then joins a
 * time line, the figures and the statement with its values. The entry is built in full before the
 * process-wide lock is taken, so threads wait for each other only during the write.
 */
#include "db/Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace db {

LogLevel parseLogLevel(std::string_view text) {
    if (text == "silent") return LogLevel::Silent;
    if (text == "error") return LogLevel::Error;
    if (text == "warn") return LogLevel::Warn;
    return LogLevel::Info;
}

namespace {

std::string withParams(const Bound& stmt) {
    std::string out = stmt.sql;
    if (stmt.params.empty()) return out;
    out += "  [";
    for (std::size_t i = 0; i < stmt.params.size(); ++i) {
        if (i) out += ", ";
        // With 25 values the first 20 are listed, then "… 25 values"; exactly 20 are listed in
        // full.
        if (i == 20) { out += "… " + std::to_string(stmt.params.size()) + " values"; break; }
        out += describeValue(stmt.params[i]);
    }
    return out + "]";
}

std::string localTime() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y/%m/%d %H:%M:%S", &tm);
    return buf;
}

}  // namespace

void logStatement(LogLevel level, const Bound& stmt, std::chrono::steady_clock::duration took,
                  std::int64_t rows, std::string_view error) {
    if (level == LogLevel::Silent) return;
    // Exactly 200 ms already counts as slow; a statement both slow and failed is headed as an
    // error.
    const bool slow = took >= kSlowStatement;
    const bool failed = !error.empty();
    if (!(level == LogLevel::Info || (level == LogLevel::Warn && (slow || failed)) ||
          (level == LogLevel::Error && failed)))
        return;
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    std::string line = localTime() + (failed ? " SQL error: " + std::string(error) + "\n"
                                             : slow ? " SLOW SQL >= 200ms\n" : "\n");
    char head[64];
    std::snprintf(head, sizeof head, "[%.3fms] [rows:%lld] ", ms, static_cast<long long>(rows));
    line += head + withParams(stmt) + "\n";
    static std::mutex mu;
    std::lock_guard lock(mu);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace db
