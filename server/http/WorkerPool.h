#pragma once
// The threads that run request handlers. A job goes straight to the worker that went idle last
// (its caches are the warmest, and the other idle workers stay asleep); only when every worker
// is busy does it wait in a queue. Each idle worker sleeps on a wake-up of its own, so a hand-over
// wakes exactly one thread, and none when all are busy.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace http {

class WorkerPool {
public:
    // A unit of work; run() is called once, on a worker, and owns the job from then on.
    class Job {
    public:
        virtual void run() noexcept = 0;

    protected:
        ~Job() = default;

    private:
        friend class WorkerPool;
        Job* next_ = nullptr;
    };

    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();  // joins
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Once the pool is joined a job runs at once on the caller: the server is being torn down
    // and nothing else would run it.
    void submit(Job& job);
    // Runs what was submitted, then ends the threads.
    void join();

private:
    struct Idle {
        std::condition_variable wake;
        Job* handed = nullptr;
    };
    void work();

    std::mutex mutex_;
    Job* head_ = nullptr;  // queued jobs, oldest first
    Job* tail_ = nullptr;
    std::vector<Idle*> idle_;  // sleeping workers, the last to fall asleep on top
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace http
