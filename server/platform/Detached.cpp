#include "platform/Detached.h"

#include <thread>

namespace platform {

utils::Result<Child> startDetachedChild(const Command& cmd) {
    StartOptions opts;
    opts.pipeStdout = false;
    opts.pipeStderr = false;
    opts.detached = true;
    return Child::start(cmd, opts);
}

void reapInBackground(Child child) {
    // Should this process end first, the child keeps running (own session, no parent-death
    // signal) and the system reaps it.
    std::thread([c = std::move(child)]() mutable { c.wait(std::chrono::milliseconds(-1)); }).detach();
}

utils::Error startDetached(const Command& cmd) {
    auto child = startDetachedChild(cmd);
    if (!child) return child.error();
    reapInBackground(std::move(*child));
    return {};
}

}  // namespace platform
