#include "http/MemoryReturn.h"

#include <malloc.h>

namespace http {

MemoryReturn::MemoryReturn(std::chrono::milliseconds pause) : pause_(pause), thread_([this] { run(); }) {}

MemoryReturn::~MemoryReturn() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void MemoryReturn::largeFreed() {
    {
        std::lock_guard lock(mutex_);
        if (pending_) return;
        pending_ = true;
    }
    wake_.notify_one();
}

void MemoryReturn::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stopping_; });
        // Wait out the pause, so that the rest of a burst is freed by then and one trim serves it.
        if (wake_.wait_for(lock, pause_, [this] { return stopping_; })) return;
        pending_ = false;
        lock.unlock();
        ::malloc_trim(0);
        lock.lock();
    }
}

}  // namespace http
