#pragma once
// The desktop windows the tray opened. They show this server, so they close with it: once the
// tray stops, the open ones are closed and no further one opens (also not from an "-o" waiter
// that is still starting one at that moment).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Process.h"

namespace tray {

class TrayWindows {
public:
    // Starts the window program on its own (own session, reaped when it ends) unless the windows
    // are being closed; then it is not started and the error says so.
    utils::Error open(const platform::Command& cmd);
    // Asks every open window to close (SIGTERM) and waits up to `limit` for them; a window still
    // open then is killed. Later calls of open() start nothing.
    void closeAll(std::chrono::milliseconds limit);
    // `action` runs (on a thread of its own) each time the last open window ends by itself, not
    // by closeAll().
    void whenLastClosed(std::function<void()> action);

private:
    void reaped(const platform::Child* child);

    std::mutex mutex_;
    std::condition_variable changed_;
    bool closing_ = false;
    std::function<void()> lastClosed_;
    std::vector<std::shared_ptr<platform::Child>> open_;
};

// The windows of this process's tray.
TrayWindows& trayWindows();

}  // namespace tray
