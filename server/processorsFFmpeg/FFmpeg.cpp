/*
 * Finds the media tools and describes the commands that run them, without starting those commands
 * itself. A lookup goes through RememberedLookup, which is given lookUp to do the search; lookUp
 * settles on a path and has checkRuns prove that it starts. Successful checks are shared by the
 * whole process in one map guarded by a mutex.
 */
#include "processorsFFmpeg/FFmpeg.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include "processorsFFmpeg/FileStamp.h"
#include "processorsFFmpeg/ToolMemo.h"

namespace processorsFFmpeg {
namespace {

// Tools whose "-version" run succeeded, by the path they were found at.
struct CheckedTools {
    // Guards byPath only and is not held while a tool runs, so a slow check does not block others;
    // two threads may then check the same tool at once, and both store their result.
    std::mutex mutex;
    std::map<std::string, FileStamp> byPath;
};

CheckedTools& checkedTools() {
    static CheckedTools tools;
    return tools;
}

// Runs "<path> -version" unless this very file passed before.
utils::Error checkRuns(const std::string& toolName, const std::string& path) {
    // Taken before the run: if the file is replaced meanwhile, the old stamp is stored, no longer
    // matches on the next call, and the new file gets checked. Without a stamp the tool still runs
    // but nothing is remembered.
    auto stamp = FileStamp::of(path);
    auto& memo = checkedTools();
    if (stamp) {
        std::lock_guard lock(memo.mutex);
        auto it = memo.byPath.find(path);
        if (it != memo.byPath.end() && it->second == *stamp) return {};
    }
    platform::RunLimits limits;
    limits.timeout = std::chrono::seconds(20);
    auto run = platform::run(createCommand(path, {"-version"}), limits);
    std::string failure;
    if (!run)
        failure = run.error().text();
    else if (!run->ok())
        failure = run->failureText();
    if (!failure.empty()) return utils::Error::plain(toolName + "无法执行: " + failure);
    // Only success is stored, so a tool that failed is tried again when checkRuns is next called
    // for it.
    if (stamp) {
        std::lock_guard lock(memo.mutex);
        memo.byPath[path] = *stamp;
    }
    return {};
}

utils::Result<std::string> lookUp(const std::string& toolName) {
    const std::string local = "ffmpeg/" + toolName;
    // Mere existence decides for the local copy; its failed check is returned instead of falling
    // through to PATH.
    if (FileStamp::of(local)) {
        if (auto err = checkRuns(toolName, local)) return err;
        return local;
    }
    auto found = platform::lookPath(toolName);
    if (!found) return utils::Error::plain("在Windows系统中未找到" + toolName + ": " + found.error().text());
    if (auto err = checkRuns(toolName, *found)) return err;
    return *found;
}

}  // namespace

utils::Result<std::string> FFmpeg::isToolAvailable(const std::string& toolName) const {
    return RememberedLookup(toolName, [&] { return lookUp(toolName); });
}

platform::Command createCommand(std::string name, std::vector<std::string> arguments) {
    return platform::Command{std::move(name), std::move(arguments), nullptr};
}

platform::Command createCommandContext(std::shared_ptr<platform::CancelToken> context, std::string name,
                                       std::vector<std::string> arguments) {
    return platform::Command{std::move(name), std::move(arguments), std::move(context)};
}

utils::Result<std::string> mediaInput(const std::string& path) {
    auto stamp = FileStamp::of(path);
    // errno still holds the cause from the stat inside FileStamp::of, so nothing may be called
    // between the two.
    if (!stamp) return utils::Error::plain(path + ": " + std::strerror(errno));
    if (!stamp->regular) return utils::Error::plain(path + ": not a regular file");
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return utils::Error::plain(path + ": " + ec.message());
    // Normalising works on the text alone: "a/../b.mp4" under /srv becomes "file:/srv/b.mp4".
    return "file:" + absolute.lexically_normal().string();
}

}  // namespace processorsFFmpeg
