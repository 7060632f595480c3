/*
 * Passes chunks through a queue guarded by one mutex. push() waits for room, take() frees a place,
 * and close() drops what is queued and releases the producer. The wake-up callback runs after the
 * mutex is released, so it may call take() itself.
 */
#include "http/ChunkPipe.h"

namespace http {

ChunkPipe::ChunkPipe(std::size_t capacity, std::function<void()> wakeup)
    : capacity_(capacity), wakeup_(std::move(wakeup)) {}

bool ChunkPipe::push(std::string chunk) {
    {
        std::unique_lock lock(mutex_);
        spaceFreed_.wait(lock, [&] { return closed_ || chunks_.size() < capacity_; });
        if (closed_) return false;
        chunks_.push_back(std::move(chunk));
    }
    wakeup_();
    return true;
}

void ChunkPipe::finish(bool ok) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        ok_ = ok;
    }
    wakeup_();
}

ChunkPipe::Take ChunkPipe::take(std::string& chunk) {
    std::lock_guard lock(mutex_);
    if (closed_) return Take::Closed;
    if (!chunks_.empty()) {
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        spaceFreed_.notify_one();
        return Take::Chunk;
    }
    // Looked at after the queue, so chunks pushed before finish() are delivered before the end or
    // the failure is told.
    if (finished_) return ok_ ? Take::Finished : Take::Failed;
    return Take::Empty;
}

void ChunkPipe::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        chunks_.clear();
    }
    spaceFreed_.notify_all();
    wakeup_();
}

}  // namespace http
