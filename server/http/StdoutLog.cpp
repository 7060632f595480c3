#include "http/StdoutLog.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace http {
namespace {

// How long buffered text may wait; the first text after a quiet spell starts the clock, so an
// idle server's thread sleeps without waking.
constexpr auto kFlushDelay = std::chrono::milliseconds(100);
// Past this much the text goes out without waiting for the delay.
constexpr std::size_t kFlushEagerly = 256 * 1024;
// Past this much the output does not keep up (a full pipe): writers wait for it, as they would
// without the buffer, instead of piling up memory.
constexpr std::size_t kMaxPending = 4 << 20;

class StdoutWriter {
public:
    static StdoutWriter& instance() {
        // Never destroyed: other threads and exit handlers may still write while the program ends.
        static StdoutWriter* writer = [] {
            auto* w = new StdoutWriter;
            std::atexit([] { instance().flush(); });
            std::at_quick_exit([] { instance().flush(); });  // a failed start ends so
            return w;
        }();
        return *writer;
    }

    void writeNow(std::string_view text) {
        std::lock_guard out(outputMutex_);
        {
            std::lock_guard lock(pendingMutex_);
            taken_.swap(pending_);  // both keep their capacity: no allocation once warmed up
        }
        std::fwrite(taken_.data(), 1, taken_.size(), stdout);
        taken_.clear();
        if (taken_.capacity() > kFlushEagerly) std::string().swap(taken_);  // a burst's memory goes back
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);  // an empty view may hold no pointer
        std::fflush(stdout);
    }

    void writeSoon(std::string_view text) {
        std::unique_lock lock(pendingMutex_);
        if (pending_.size() >= kMaxPending) {
            lock.unlock();
            writeNow(text);
            return;
        }
        if (!flusher_.joinable()) flusher_ = std::thread([this] { flushLoop(); });
        const bool wake = pending_.empty() || pending_.size() + text.size() >= kFlushEagerly;
        pending_.append(text);
        lock.unlock();
        if (wake) textArrived_.notify_one();
    }

    void flush() { writeNow({}); }

private:
    [[noreturn]] void flushLoop() {
        for (;;) {
            {
                std::unique_lock lock(pendingMutex_);
                textArrived_.wait(lock, [&] { return !pending_.empty(); });
                textArrived_.wait_for(lock, kFlushDelay, [&] { return pending_.size() >= kFlushEagerly; });
            }
            flush();
        }
    }

    std::mutex outputMutex_;   // held while writing: keeps texts whole and in order
    std::mutex pendingMutex_;  // guards pending_ only, so that adding never waits for a write
    std::condition_variable textArrived_;
    std::string pending_;
    std::string taken_;  // what is being written; under outputMutex_
    std::thread flusher_;
};

}  // namespace

void writeStdout(std::string_view text) { StdoutWriter::instance().writeNow(text); }

void writeStdoutSoon(std::string_view text) { StdoutWriter::instance().writeSoon(text); }

void flushStdout() { StdoutWriter::instance().flush(); }

}  // namespace http
