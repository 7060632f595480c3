#pragma once
// Logging of the server.
//
// The levelled logger writes key=value lines (time, level, msg, func, file) to the log file and
// to standard output; func/file name the code that called the logger. Standard-logger lines are
// plain date-stamped lines on standard error, used for start-up messages.
#include <source_location>
#include <string_view>

namespace utils { class Error; }

namespace core {

enum class LogLevel { Debug, Info, Warn, Error };

// Sets up the levelled logger: lines go to `logPath` (appended, created when missing; a file that
// cannot be opened is skipped silently) and then to standard output. The threshold is Debug when
// `logLevel` is exactly "Error", Info otherwise. Before the first call lines go to standard output.
void logInit(std::string_view logPath, std::string_view logLevel);

// Writes one line at `level`; func and file of the line come from `where`.
void Log(LogLevel level, std::string_view msg,
         std::source_location where = std::source_location::current());

// Writes the error line "Error:%v; at %s:%d" with the caller's source file and line.
void LogErr(const utils::Error& err, std::source_location caller = std::source_location::current());
void LogErr(std::string_view errText, std::source_location caller = std::source_location::current());

// Standard-logger line on standard error: "YYYY/MM/DD HH:MM:SS <msg>" (a line feed added when the
// message has none).
void StdLog(std::string_view msg);
// The same line, then the process ends with status 1.
[[noreturn]] void StdLogFatal(std::string_view msg);
// Stops the start with a fault text: writes "panic: <text>" on standard error, ends with status 2.
[[noreturn]] void Panic(std::string_view text);
// Both may be called on any thread (the tray starts the server on one of its own) while other
// threads still run: they end with std::quick_exit, so static objects are not destroyed under
// those threads. Work that must still happen then is registered with std::at_quick_exit.

}  // namespace core
