#include "platform/Detached.h"

#include <thread>

namespace platform {

utils::Error startDetached(const Command& cmd) {
    StartOptions opts;
    opts.pipeStdout = false;
    opts.pipeStderr = false;
    opts.detached = true;
    auto child = Child::start(cmd, opts);
    if (!child) return child.error();
    // Reaped when it ends; should this process end first, the child keeps running (own session,
    // no parent-death signal) and the system reaps it.
    std::thread([c = std::move(*child)]() mutable {
        while (!c.wait(std::chrono::hours(1))) {
        }
    }).detach();
    return {};
}

}  // namespace platform
