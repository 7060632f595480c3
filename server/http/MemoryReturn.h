#pragma once
// Internal to the HTTP layer: gives freed heap memory back to the system after large requests or
// answers. The allocator keeps what a burst of large answers freed (a page of a thousand rows is
// megabytes, held while a slow client reads it); a thread of its own trims the heap a moment
// after such an answer ended, at most once per pause, off the threads that serve requests.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace http {

class MemoryReturn {
public:
    // Requests or answers at least this large are followed by a trim.
    static constexpr std::size_t kLargeBytes = 1 << 20;

    explicit MemoryReturn(std::chrono::milliseconds pause = std::chrono::seconds(1));
    ~MemoryReturn();
    MemoryReturn(const MemoryReturn&) = delete;
    MemoryReturn& operator=(const MemoryReturn&) = delete;

    // A large request or answer has been freed.
    void largeFreed();

private:
    void run();

    const std::chrono::milliseconds pause_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace http
