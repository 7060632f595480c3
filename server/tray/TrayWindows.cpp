#include "tray/TrayWindows.h"

#include <algorithm>
#include <thread>

#include "platform/Detached.h"

namespace tray {

utils::Error TrayWindows::open(const platform::Command& cmd) {
    // Held while the program starts, so that closeAll() either sees the new window or comes
    // before the start and prevents it.
    std::lock_guard lock(mutex_);
    if (closing_) return utils::Error::plain("the tray is stopping");
    auto started = platform::startDetachedChild(cmd);
    if (!started) return started.error();
    auto child = std::make_shared<platform::Child>(std::move(*started));
    open_.push_back(child);
    // The only waiter of the child: closeAll() signals it and waits for this thread's report.
    std::thread([this, child] {
        child->wait(std::chrono::milliseconds(-1));
        reaped(child.get());
    }).detach();
    return {};
}

void TrayWindows::reaped(const platform::Child* child) {
    std::function<void()> action;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(open_, [child](const auto& c) { return c.get() == child; });
        if (open_.empty() && !closing_) action = lastClosed_;
    }
    changed_.notify_all();
    if (action) action();
}

void TrayWindows::whenLastClosed(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    lastClosed_ = std::move(action);
}

void TrayWindows::closeAll(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    closing_ = true;
    for (const auto& child : open_) child->terminate();
    if (changed_.wait_for(lock, limit, [this] { return open_.empty(); })) return;
    for (const auto& child : open_) child->kill();
    // A killed process ends at once; the limit only guards against a reap that never comes.
    changed_.wait_for(lock, limit, [this] { return open_.empty(); });
}

TrayWindows& trayWindows() {
    static auto* windows = new TrayWindows;  // never destroyed: its reaper threads may outlive main
    return *windows;
}

}  // namespace tray
