#include "platform/Opener.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "platform/Detached.h"

namespace platform {
namespace {

constexpr auto kStatusWait = std::chrono::seconds(2);

std::string openerProgram() {
    const char* seam = std::getenv("TROVIX_OPENER");
    return seam && *seam ? seam : "xdg-open";
}

}  // namespace

std::string openerArgument(const std::string& path) {
    return !path.empty() && path.front() == '-' ? "./" + path : path;
}

utils::Error openWithDefaultApp(const std::string& path) {
    auto child = startDetachedChild(Command{openerProgram(), {openerArgument(path)}, nullptr});
    if (!child) return child.error();
    auto status = child->wait(kStatusWait);
    if (!status) {
        // Still running (xdg-open may wait for the application): reap it when it ends.
        reapInBackground(std::move(*child));
        return {};
    }
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == 0) return {};
    return utils::Error::plain(describeWaitStatus(*status));
}

}  // namespace platform

