#pragma once
// The threads that drain stream sources. Each active stream gets a thread of its own, so that
// sources that block (a live transcode waiting on its child process) never hold a thread that
// serves requests, however many streams are open.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "http/ChunkPipe.h"
#include "http/Context.h"

namespace http {

// One stream being drained: its source and the pipe its chunks travel through.
class ActiveStream {
public:
    ActiveStream(std::shared_ptr<StreamSource> source, std::size_t capacity, std::function<void()> wakeup)
        : source_(std::move(source)), pipe_(capacity, std::move(wakeup)) {}

    ChunkPipe& pipe() { return pipe_; }
    StreamSource& source() { return *source_; }
    // Stops the source and the hand-over; only the first call acts.
    void cancel();

private:
    std::shared_ptr<StreamSource> source_;
    ChunkPipe pipe_;
    std::atomic<bool> cancelled_{false};
};

class StreamPumps {
public:
    StreamPumps() = default;
    ~StreamPumps();  // cancels what still runs and waits for every thread
    StreamPumps(const StreamPumps&) = delete;
    StreamPumps& operator=(const StreamPumps&) = delete;

    // Starts reading `source` on a new thread in chunks of `chunkSize` bytes; `wakeup` is called
    // (on that thread) whenever the pipe has news for the consumer.
    std::shared_ptr<ActiveStream> start(std::shared_ptr<StreamSource> source, std::size_t chunkSize,
                                        std::function<void()> wakeup);
    void cancelAll();
    // Cancels what still runs and waits for every thread.
    void joinAll();
    std::size_t running();

private:
    struct Pump {
        std::weak_ptr<ActiveStream> stream;  // the thread and the connection own it
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    void reapFinished();  // with mutex_ held

    std::mutex mutex_;
    std::list<Pump> pumps_;
};

}  // namespace http
