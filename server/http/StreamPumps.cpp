/*
 * Drains each stream on its own thread: start() spawns pump(), which moves chunks from the source
 * into the pipe until the source ends or fails, or a push is refused. The list under mutex_ holds
 * streams only weakly. Finished threads are joined when start() or running() next looks, the
 * others in joinAll().
 */
#include "http/StreamPumps.h"

#include <exception>
#include <vector>

#include "http/StdoutLog.h"
#include "http/StreamCut.h"

namespace http {
namespace {

void pump(ActiveStream& stream, std::size_t chunkSize) {
    std::vector<char> buf(chunkSize);
    try {
        for (;;) {
            std::size_t n = stream.source().read(buf.data(), buf.size());
            if (n == 0) {
                stream.pipe().finish(true);
                return;
            }
            // The clamp keeps a source that reports more than the buffer holds from causing a read
            // past its end.
            if (!stream.pipe().push(std::string(buf.data(), std::min(n, buf.size())))) return;
        }
    } catch (const StreamCut&) {
        // cut on purpose: ends as a failure, nothing to report
    } catch (const std::exception& e) {
        writeStdout(std::string("[Stream] source failed: ") + e.what() + "\n");
    } catch (...) {
        writeStdout("[Stream] source failed\n");
    }
    stream.pipe().finish(false);
}

}  // namespace

void ActiveStream::cancel() {
    if (cancelled_.exchange(true)) return;
    pipe_.close();
    source_->cancel();
}

StreamPumps::~StreamPumps() { joinAll(); }

void StreamPumps::joinAll() {
    // Comes before the lock, since cancelAll() takes the same non-recursive mutex.
    cancelAll();
    std::lock_guard lock(mutex_);
    for (Pump& p : pumps_) p.thread.join();
    pumps_.clear();
}

std::shared_ptr<ActiveStream> StreamPumps::start(std::shared_ptr<StreamSource> source, std::size_t chunkSize,
                                                 std::function<void()> wakeup) {
    auto stream = std::make_shared<ActiveStream>(std::move(source), 4, std::move(wakeup));
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(mutex_);
    reapFinished();
    std::thread thread([stream, done, chunkSize]() mutable {
        pump(*stream, chunkSize);
        // The reference goes before the flag is set, so once done reads true this thread no longer
        // keeps the stream alive.
        stream.reset();
        done->store(true);
    });
    pumps_.push_back(Pump{stream, done, std::move(thread)});
    return stream;
}

void StreamPumps::cancelAll() {
    std::vector<std::shared_ptr<ActiveStream>> streams;
    {
        std::lock_guard lock(mutex_);
        for (Pump& p : pumps_)
            if (auto s = p.stream.lock()) streams.push_back(std::move(s));
    }
    // Cancelling calls into the source, so it runs after mutex_ is released; the shared pointers
    // collected above keep the streams alive meanwhile.
    for (auto& s : streams) s->cancel();
}

std::size_t StreamPumps::running() {
    std::lock_guard lock(mutex_);
    reapFinished();
    return pumps_.size();
}

void StreamPumps::reapFinished() {
    for (auto it = pumps_.begin(); it != pumps_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = pumps_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace http
