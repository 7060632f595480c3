/*
 * Passes menu clicks between threads in click order; pop sleeps while the queue is empty.
 */
#include "tray/TrayEvents.h"

namespace tray {

void TrayEventQueue::push(TrayEvent event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    ready_.notify_one();
}

TrayEvent TrayEventQueue::pop() {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and clicks queued before the wait.
    ready_.wait(lock, [this] { return !events_.empty(); });
    TrayEvent event = events_.front();
    events_.pop_front();
    return event;
}

}  // namespace tray
