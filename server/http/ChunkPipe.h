#pragma once
// A bounded hand-over of body chunks from a blocking producer thread to the connection that
// writes them. The producer blocks while the pipe is full; the consumer never blocks: it is told
// through the wake-up callback when to look again.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace http {

class ChunkPipe {
public:
    explicit ChunkPipe(std::size_t capacity, std::function<void()> wakeup);

    // Producer side.
    bool push(std::string chunk);  // false once the pipe is closed: stop producing
    void finish(bool ok);          // no more chunks; `ok` false when the producer failed

    // Consumer side.
    enum class Take { Chunk, Empty, Finished, Failed, Closed };
    Take take(std::string& chunk);
    void close();  // the consumer gave up; wakes a blocked producer

private:
    std::mutex mutex_;
    std::condition_variable spaceFreed_;
    std::deque<std::string> chunks_;
    std::size_t capacity_;
    std::function<void()> wakeup_;
    bool finished_ = false, ok_ = true, closed_ = false;
};

}  // namespace http
