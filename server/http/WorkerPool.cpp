#include "http/WorkerPool.h"

#include <utility>

namespace http {

WorkerPool::WorkerPool(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::submit(Job& job) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        job.run();
        return;
    }
    if (idle_.empty()) {
        job.next_ = nullptr;
        (tail_ ? tail_->next_ : head_) = &job;
        tail_ = &job;
        return;
    }
    Idle* sleeper = idle_.back();
    idle_.pop_back();
    sleeper->handed = &job;
    lock.unlock();
    sleeper->wake.notify_one();  // outside the lock: the woken thread need not wait for it
}

void WorkerPool::join() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Idle* sleeper : idle_) sleeper->wake.notify_one();
        idle_.clear();
    }
    for (std::thread& t : threads_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void WorkerPool::work() {
    Idle self;
    std::unique_lock lock(mutex_);
    for (;;) {
        Job* job = head_;
        if (job) {
            head_ = job->next_;
            if (!head_) tail_ = nullptr;
        } else if (stopping_) {
            return;
        } else {
            idle_.push_back(&self);
            self.wake.wait(lock, [&] { return self.handed || stopping_; });
            job = std::exchange(self.handed, nullptr);
            if (!job) continue;  // stopping: finish the queue first
        }
        lock.unlock();
        job->run();
        lock.lock();
    }
}

}  // namespace http
