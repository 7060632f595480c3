/*
 * Writes the server's log by two routes. Log() and LogErr() go through a shared spdlog logger,
 * whose sinks are standard output and, after logInit(), a file; StdLog(), StdLogFatal() and
 * Panic() write straight to standard error and do not depend on that logger. Before logInit() a
 * logger for standard output at info level is made on first use. The shared pointer is read and
 * replaced under loggerMutex().
 */
#include "core/Log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "core/LogLine.h"
#include "utils/Error.h"

namespace core {
namespace {

class KeyValueFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
        const auto level = spdlog::level::to_string_view(msg.level);
        const std::string line = logline::format(
            std::chrono::system_clock::to_time_t(msg.time), std::string_view(level.data(), level.size()),
            std::string_view(msg.payload.data(), msg.payload.size()),
            msg.source.funcname ? msg.source.funcname : "", msg.source.filename ? msg.source.filename : "unknown",
            msg.source.line);
        dest.append(line.data(), line.data() + line.size());
        dest.push_back('\n');
    }
    // spdlog clones the formatter to give each sink its own; the class has no state, so a new
    // object is a full copy.
    std::unique_ptr<spdlog::formatter> clone() const override { return std::make_unique<KeyValueFormatter>(); }
};

// Appends to a file opened once; the folder is not created (a missing folder means no file).
class AppendFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes ownership of `f`, which must not be null: the destructor closes it.
    explicit AppendFileSink(std::FILE* f) : file_(f) {}
    ~AppendFileSink() override { std::fclose(file_); }

protected:
    // base_sink calls this with its mutex held, so lines from several threads do not mix in the
    // file.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t buf;
        formatter_->format(msg, buf);
        std::fwrite(buf.data(), 1, buf.size(), file_);
    }
    void flush_() override { std::fflush(file_); }

private:
    std::FILE* file_;
};

std::shared_ptr<spdlog::logger> makeLogger(std::vector<spdlog::sink_ptr> sinks, spdlog::level::level_enum threshold) {
    auto logger = std::make_shared<spdlog::logger>("trovix", sinks.begin(), sinks.end());
    logger->set_formatter(std::make_unique<KeyValueFormatter>());
    logger->set_level(threshold);
    // Trace is the lowest level, so each line that is written is also flushed. That matters
    // because endNow() skips the destructors that would otherwise close the file.
    logger->flush_on(spdlog::level::trace);
    return logger;
}

std::mutex& loggerMutex() {
    static std::mutex m;
    return m;
}

// Returns a reference to the shared pointer itself, so callers must hold loggerMutex() while they
// use it.
std::shared_ptr<spdlog::logger>& currentLogger() {
    static std::shared_ptr<spdlog::logger> logger =
        makeLogger({std::make_shared<spdlog::sinks::stdout_sink_mt>()}, spdlog::level::info);
    return logger;
}

// Hands out a copy, so a logger in use survives when logInit() replaces it, and the lock is not
// held while writing.
std::shared_ptr<spdlog::logger> logger() {
    std::lock_guard lock(loggerMutex());
    return currentLogger();
}

spdlog::level::level_enum toSpdlog(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return spdlog::level::debug;
        case LogLevel::Info: return spdlog::level::info;
        case LogLevel::Warn: return spdlog::level::warn;
        // Error leaves the switch and shares the return below with values outside the enum, which
        // are thus logged as errors.
        case LogLevel::Error: break;
    }
    return spdlog::level::err;
}

void writeStdLine(std::string_view msg) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // Fills the caller's own `tm`, unlike localtime(), whose shared buffer other threads could
    // overwrite.
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
    std::string line = stamp;
    line.append(msg);
    // The stamp is already in `line`, so back() is valid even for an empty message. A message that
    // brings its own newline gets no second one.
    if (line.back() != '\n') line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);  // one write per line
    std::fflush(stderr);
}

// Ends the process without destroying static objects; what std::cout holds is written first.
[[noreturn]] void endNow(int status) {
    std::fflush(nullptr);
    // quick_exit() runs neither atexit handlers nor static destructors, so threads that are still
    // running do not meet destroyed objects.
    std::quick_exit(status);
}

}  // namespace

void logInit(std::string_view logPath, std::string_view logLevel) {
    std::vector<spdlog::sink_ptr> sinks;
    // Append mode creates a missing file and keeps existing lines. When the open fails, no error
    // is reported and logging goes to standard output alone.
    if (std::FILE* f = std::fopen(std::string(logPath).c_str(), "a")) sinks.push_back(std::make_shared<AppendFileSink>(f));
    sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    // "Error" opens the threshold down to debug; the lines the server writes are errors anyway.
    auto fresh = makeLogger(std::move(sinks), logLevel == "Error" ? spdlog::level::debug : spdlog::level::info);
    // The new logger is complete before the lock is taken, so other threads wait only for the
    // swap.
    std::lock_guard lock(loggerMutex());
    currentLogger() = std::move(fresh);
}

void Log(LogLevel level, std::string_view msg, std::source_location where) {
    logger()->log(spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()},
                  toSpdlog(level), spdlog::string_view_t(msg.data(), msg.size()));
}

void LogErr(std::string_view errText, std::source_location caller) {
    const char* file = caller.file_name();
    const bool known = file != nullptr && *file != '\0';
    Log(LogLevel::Error, "Error:" + std::string(errText) + "; at " + (known ? file : "unknown") + ":" +
                             std::to_string(known ? caller.line() : 0));
}

void LogErr(const utils::Error& err, std::source_location caller) { LogErr(err.text(), caller); }

void StdLog(std::string_view msg) { writeStdLine(msg); }

void StdLogFatal(std::string_view msg) {
    writeStdLine(msg);
    endNow(1);
}

// Writes no time stamp, unlike StdLogFatal(), and ends with status 2 instead of 1, so the two can
// be told apart from outside.
void Panic(std::string_view text) {
    std::string line = "panic: " + std::string(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    endNow(2);
}

}  // namespace core
