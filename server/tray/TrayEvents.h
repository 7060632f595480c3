#pragma once
// Clicks on the tray menu, queued by the window system's thread and handled one at a time by the
// menu's own event loop.
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tray {

enum class TrayEvent { OpenWebUI, OpenApp, Quit };

class TrayEventQueue {
public:
    void push(TrayEvent event);
    // Blocks until a click is queued.
    TrayEvent pop();

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<TrayEvent> events_;
};

}  // namespace tray
