/*
 * Starts the opener detached with the path as its only argument and turns the first two seconds
 * into the result: a failed start or a bad end is an error, exit 0 or still running is success.
 */
#include "platform/Opener.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/Process.h"

namespace platform {
namespace {

constexpr auto kStatusWait = std::chrono::seconds(2);

std::string openerProgram() {
    const char* seam = std::getenv("TROVIX_OPENER");
    return seam && *seam ? seam : "xdg-open";
}

}  // namespace

std::string openerArgument(const std::string& path) {
    // "-a.txt" becomes "./-a.txt"; "/tmp/-a.txt" and an empty path stay as they are.
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

utils::Error openWithDefaultApp(const std::string& path) {
    StartOptions opts;
    opts.pipeStdout = false;
    opts.pipeStderr = false;
    opts.detached = true;
    auto child = Child::start(Command{openerProgram(), {openerArgument(path)}, nullptr}, opts);
    if (!child) return child.error();
    auto status = child->wait(kStatusWait);
    // Dropping the Child here would kill the opener, because its destructor ends an unreaped
    // process; so it moves into the thread.
    if (!status) {
        // Still running (xdg-open may wait for the application): reap it when it ends.
        std::thread([c = std::move(*child)]() mutable { c.wait(std::chrono::milliseconds(-1)); }).detach();
        return {};
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    return utils::Error::plain(describeWaitStatus(*status));
}

}  // namespace platform

