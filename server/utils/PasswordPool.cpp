#include "utils/PasswordPool.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "utils/Password.h"

namespace utils {
namespace {

constexpr std::size_t kThreads = 2;
constexpr std::size_t kMaxWaiting = 4;

class PasswordPool {
public:
    PasswordPool() {
        for (std::size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { work(); });
    }
    ~PasswordPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& t : threads_) t.join();
    }

    std::optional<std::future<bool>> submit(std::function<bool()> check) {
        std::packaged_task<bool()> task(std::move(check));
        auto result = task.get_future();
        {
            std::lock_guard lock(mutex_);
            if (queue_.size() >= kMaxWaiting) return std::nullopt;
            queue_.push_back(std::move(task));
        }
        wake_.notify_one();
        return result;
    }

private:
    void work() {
        for (;;) {
            std::packaged_task<bool()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<bool()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

std::optional<bool> VerifyAdminPasswordPooled(std::string_view plain, std::string_view stored) {
    static PasswordPool pool;
    auto result = pool.submit([p = std::string(plain), s = std::string(stored)] { return VerifyAdminPassword(p, s); });
    if (!result) return std::nullopt;
    return result->get();
}

}  // namespace utils
