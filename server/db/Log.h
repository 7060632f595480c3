#pragma once
// The SQL log, written to standard output at the configured level: info logs every statement
// with its duration and row count; warn logs statements slower than 200 ms and errors; error
// logs errors only (a read that finds no row counts as one); silent logs nothing.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "db/Cond.h"

namespace db {

enum class LogLevel { Silent, Error, Warn, Info };

// "silent", "error", "warn" map to their levels (exact, case-sensitive); anything else is info.
LogLevel parseLogLevel(std::string_view text);

inline constexpr std::chrono::milliseconds kSlowStatement{200};

// Writes one entry when `level` asks for it. `error` is empty on success.
void logStatement(LogLevel level, const Bound& stmt, std::chrono::steady_clock::duration took,
                  std::int64_t rows, std::string_view error);

}  // namespace db
