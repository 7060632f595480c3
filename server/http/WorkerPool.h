#pragma once
// The threads that run request handlers. A job goes straight to the worker that went idle last
// (its caches are the warmest, and the other idle workers stay asleep); only when every worker
// is busy does it wait in a queue. Each idle worker sleeps on a wake-up of its own, so a hand-over
// wakes exactly one thread, and none when all are busy.
//
// A job that waits for something other than work of its own (a turn at a shared resource) says so
// with a BlockingWait around the wait. While it waits, the pool counts its worker as away and runs
// other jobs on the rest or on a spare thread, started when none sleeps: the pool keeps as many
// workers for other jobs as it has threads of its own, with at most as many spares again. Spares
// then sleep with the others until the pool is joined.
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
    friend class BlockingWait;
    struct Idle {
        std::condition_variable wake;
        Job* handed = nullptr;
    };
    void work(Job* first);
    // With mutex_ held: hands queued jobs to sleeping workers, or to new spares, while fewer than
    // size_ workers run jobs.
    void dispatch();
    void waitBegins();
    void waitEnds();

    const std::size_t size_;
    std::mutex mutex_;
    Job* head_ = nullptr;  // queued jobs, oldest first
    Job* tail_ = nullptr;
    std::vector<Idle*> idle_;  // sleeping workers, the last to fall asleep on top
    std::size_t busy_ = 0;     // workers running a job and not in a declared wait
    std::size_t starting_;     // of the pool's own threads, those not yet at their first job
    bool stopping_ = false;
    std::vector<std::thread> threads_;  // its own first, then the spares
};

// Declares that the job running on this thread waits, for as long as the object lives (see
// WorkerPool). Off a pool's worker, and inside another such wait, it does nothing.
class BlockingWait {
public:
    BlockingWait();
    ~BlockingWait();
    BlockingWait(const BlockingWait&) = delete;
    BlockingWait& operator=(const BlockingWait&) = delete;

private:
    WorkerPool* pool_ = nullptr;
};

}  // namespace http
