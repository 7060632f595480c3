#include "utils/PasswordPool.h"

#include <condition_variable>
#include <mutex>

#include "utils/Password.h"

namespace utils {
namespace {

constexpr std::size_t kRunning = 2;     // checks computed at once
constexpr std::size_t kMaxWaiting = 4;  // checks waiting for a turn

// Turns for the checks. A check runs on its caller's thread once it has a turn; holding no
// threads of its own, the pool is safe across fork() and at exit.
class CheckTurns {
public:
    // False (at once) when every turn is taken and enough checks already wait.
    bool enter() {
        std::unique_lock lock(mutex_);
        if (running_ >= kRunning && waiting_ >= kMaxWaiting) return false;
        ++waiting_;
        freed_.wait(lock, [&] { return running_ < kRunning; });
        --waiting_;
        ++running_;
        return true;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        freed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t running_ = 0;
    std::size_t waiting_ = 0;
};

std::function<void()> checkGate;  // set by tests only, never while checks run

}  // namespace

void setPasswordCheckGateForTests(std::function<void()> gate) { checkGate = std::move(gate); }

std::optional<bool> VerifyAdminPasswordPooled(std::string_view plain, std::string_view stored) {
    static CheckTurns turns;
    if (!turns.enter()) return std::nullopt;
    struct Leave {
        ~Leave() { turns.leave(); }
    } leave;
    if (checkGate) checkGate();
    return VerifyAdminPassword(plain, stored);
}

}  // namespace utils
