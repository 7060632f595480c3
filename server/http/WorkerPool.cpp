#include "http/WorkerPool.h"

#include <system_error>
#include <utility>

namespace http {

namespace {

// The pool whose worker this thread is, and whether its job is in a declared wait.
thread_local WorkerPool* currentPool = nullptr;
thread_local bool inDeclaredWait = false;

}  // namespace

WorkerPool::WorkerPool(std::size_t threads) : size_(threads), starting_(threads) {
    threads_.reserve(2 * threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(nullptr); });
}

WorkerPool::~WorkerPool() { join(); }

void WorkerPool::submit(Job& job) {
    std::unique_lock lock(mutex_);
    if (stopping_) {
        lock.unlock();
        job.run();
        return;
    }
    job.next_ = nullptr;
    (tail_ ? tail_->next_ : head_) = &job;
    tail_ = &job;
    dispatch();
}

void WorkerPool::dispatch() {
    while (head_ && busy_ < size_) {
        // A worker that is neither busy nor asleep is starting or in a declared wait: only the
        // waits call for a spare.
        const bool spareAllowed = !stopping_ && starting_ == 0 && threads_.size() < 2 * size_;
        if (idle_.empty() && !spareAllowed) return;  // a worker that finishes or comes back takes it
        Job* job = head_;
        head_ = job->next_;
        if (!head_) tail_ = nullptr;
        ++busy_;
        if (!idle_.empty()) {
            Idle* sleeper = idle_.back();
            idle_.pop_back();
            sleeper->handed = job;
            sleeper->wake.notify_one();
            continue;
        }
        try {
            threads_.emplace_back([this, job] { work(job); });
        } catch (const std::system_error&) {  // no thread to be had: the job waits its turn
            --busy_;
            job->next_ = head_;
            head_ = job;
            if (!tail_) tail_ = job;
            return;
        }
    }
}

void WorkerPool::join() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Idle* sleeper : idle_) sleeper->wake.notify_one();
        idle_.clear();
    }
    // No thread is added once stopping_ is set.
    for (std::thread& t : threads_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void WorkerPool::work(Job* job) {
    currentPool = this;
    Idle self;
    std::unique_lock lock(mutex_);
    if (!job) --starting_;  // one of the pool's own threads: it takes queued jobs from here on
    for (;;) {
        if (job) {
            lock.unlock();
            job->run();
            lock.lock();
            --busy_;
        }
        job = nullptr;
        if (head_ && busy_ < size_) {
            job = head_;
            head_ = job->next_;
            if (!head_) tail_ = nullptr;
            ++busy_;
            continue;
        }
        if (stopping_) return;  // what is still queued goes to the workers still running jobs
        idle_.push_back(&self);
        self.wake.wait(lock, [&] { return self.handed || stopping_; });
        job = std::exchange(self.handed, nullptr);
    }
}

void WorkerPool::waitBegins() {
    std::lock_guard lock(mutex_);
    --busy_;
    dispatch();
}

void WorkerPool::waitEnds() {
    std::lock_guard lock(mutex_);
    ++busy_;
}

BlockingWait::BlockingWait() {
    if (!currentPool || inDeclaredWait) return;
    pool_ = currentPool;
    inDeclaredWait = true;
    pool_->waitBegins();
}

BlockingWait::~BlockingWait() {
    if (!pool_) return;
    pool_->waitEnds();
    inDeclaredWait = false;
}

}  // namespace http
