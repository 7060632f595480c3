/*
 * Gets the stream facts of a video from a long-lived helper process over a Unix socket, and falls
 * back to VideoInfo when the helper gives no usable reply. ImportProbe checks for ffprobe, then
 * the shared memo, and only then asks ProbeHelper; a parsed answer goes back into the memo. The
 * helper is started by the first probe that needs it and reused afterwards, with one mutex held
 * over each whole exchange. A broken exchange stops the process, so the next probe starts a new
 * one.
 */
#include "processors/import/ImportProbe.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "core/Log.h"
#include "platform/Process.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/ProbeMemo.h"

namespace processors {

namespace {

using Clock = std::chrono::steady_clock;

// As long as ffprobe may run under the process layer's default limit.
constexpr auto kProbeLimit = std::chrono::minutes(2);
constexpr auto kStartLimit = std::chrono::seconds(10);
// 16 MiB, checked after each chunk, so an answer may pass it by less than one chunk before it is
// refused.
constexpr std::size_t kMaxAnswer = 16u << 20;

// Waits for `fd` to become readable until `deadline`.
bool waitReadable(int fd, Clock::time_point deadline) {
    // Each wait is at most one second and the time left is worked out again from the deadline, so
    // signals cannot extend the limit. A hang-up also makes poll return above 0; the read that
    // follows then reports the end.
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
}

// Reads until `delimiter`; false on end, error or time limit.
bool readUntil(int fd, char delimiter, std::string& out, Clock::time_point deadline) {
    out.clear();
    for (;;) {
        if (!waitReadable(fd, deadline)) return false;
        char chunk[4096];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // For "O{}" and its NUL read as 4 bytes, the delimiter is at i = 3 and 3 + 1 == 4
        // succeeds; a fifth byte in the same chunk makes the call fail.
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] == delimiter) return i + 1 == n;  // one answer at a time: nothing follows it
            out.push_back(chunk[i]);
        }
        if (out.size() > kMaxAnswer) return false;
    }
}

// send may take only part of the data, hence the offset. MSG_NOSIGNAL turns a closed peer into an
// error return; without it SIGPIPE could end the server.
bool sendAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Goes by the running executable, so the working directory does not matter. An empty result makes
// start() give up.
std::string besideServer() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "trovix_probe").string();
}

// The one helper process and its connection. Calls are serialised: one path at a time.
class ProbeHelper {
public:
    static ProbeHelper& instance() {
        static ProbeHelper helper;
        return helper;
    }

    // Atomic, so it can be read without the mutex, which a running probe may hold for minutes.
    std::uint64_t answered() const { return answered_; }

    // Waits for a running probe to finish, then stops the old process so that the next probe
    // starts the new program. An empty name returns to the helper beside the server.
    void setProgram(const std::string& program) {
        std::lock_guard lock(mutex_);
        stop();
        program_ = program;
    }

    // The helper's answer: the JSON, a failure text (`failed`), or nothing when the helper is
    // missing, could not start, crashed or hung on this path.
    std::optional<std::string> probe(const std::string& input, bool& failed) {
        std::lock_guard lock(mutex_);
        if (!running() && !start()) return std::nullopt;
        std::string answer;
        std::string request = input;
        // A NUL ends the request because no path can contain one.
        request.push_back('\0');
        // An answer starts with 'O' (result) or 'E' (failure text). After a timeout the connection
        // must not be reused: a late answer would be taken for that of the next path.
        if (!sendAll(conn_, request) || !readUntil(conn_, '\0', answer, Clock::now() + kProbeLimit) ||
            answer.empty() || (answer[0] != 'O' && answer[0] != 'E')) {
            core::LogErr("trovix_probe stopped on " + input + "; replaced on the next probe");
            stop();
            return std::nullopt;
        }
        failed = answer[0] == 'E';
        // Counts failure answers too, since the helper did reply.
        ++answered_;
        return answer.substr(1);
    }

private:
    // Tells only that a process and a connection are held. A helper that died in the meantime
    // shows up as a failed send or read in probe().
    bool running() const { return child_.has_value() && conn_ >= 0; }

    bool start() {
        const std::string program = program_.empty() ? besideServer() : program_;
        if (program.empty() || ::access(program.c_str(), X_OK) != 0) return false;
        char dirTemplate[] = "/tmp/trovix-probe-XXXXXX";  // 0700: no other user reaches the socket
        if (::mkdtemp(dirTemplate) == nullptr) return false;
        const std::string dir = dirTemplate;
        const std::string socketPath = dir + "/s";
        bool ok = launch(program, socketPath);
        ::unlink(socketPath.c_str());  // the connection stays; the name is no longer needed
        ::rmdir(dir.c_str());
        // launch() can fail with the child already running or the socket open; this clears both.
        if (!ok) stop();
        return ok;
    }

    bool launch(const std::string& program, const std::string& socketPath) {
        platform::StartOptions opts;
        opts.pipeStderr = false;
        auto child = platform::Child::start({program, {socketPath}, nullptr}, opts);
        if (!child) {
            core::LogErr("trovix_probe: " + child.error().text());
            return false;
        }
        // Stored before the wait for "ready", so that stop() can end a child that never gets that
        // far.
        child_.emplace(std::move(*child));
        std::string line;
        if (!readUntil(child_->stdoutFd(), '\n', line, Clock::now() + kStartLimit) || line != "ready") return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The terminating NUL must fit as well, so a length equal to the array size is refused.
        // The path built by start() has 26 characters and takes 27 bytes.
        if (socketPath.size() >= sizeof addr.sun_path) return false;
        std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
        conn_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        return conn_ >= 0 && ::connect(conn_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }

    // Works from any state, including half started. Its callers hold mutex_, and conn_ goes back
    // to -1 so the descriptor is not closed twice.
    void stop() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
        child_.reset();  // kills and reaps
    }

    std::mutex mutex_;
    std::string program_;
    std::optional<platform::Child> child_;
    int conn_ = -1;
    std::atomic<std::uint64_t> answered_{0};
};

}  // namespace

utils::Result<processorsFFmpeg::VideoFormatInfo> ImportProbe(const std::string& videoPath) {
    // The helper stands in for ffprobe: it runs only where ffprobe itself would.
    auto ffprobe = processorsFFmpeg::FFmpeg{}.IsFFprobeAvailable();
    if (!ffprobe) return utils::Error::plain("ffprobe不可用: " + ffprobe.error().text());
    auto input = processorsFFmpeg::mediaInput(videoPath);
    if (!input) return utils::Error::plain("无法获取视频信息: " + input.error().text());
    // a file played is probed for its play facts, then for its stream and again for every seek
    auto key = processorsFFmpeg::ProbeMemo::keyOf(videoPath, *ffprobe);
    if (key) {
        // Without a key the result is neither looked up nor remembered.
        if (auto known = processorsFFmpeg::ProbeMemo::shared().find(*key)) return *known;
    }
    bool failed = false;
    auto answer = ProbeHelper::instance().probe(*input, failed);
    // No answer means the helper failed, so the video is probed the other way. A failure text is
    // the helper's verdict on the video and is returned without a second try.
    if (!answer) return processorsFFmpeg::VideoInfo{}.GetVideoFormatInfo(videoPath);
    if (failed) return utils::Error::plain("无法获取视频信息: " + *answer);
    auto info = processorsFFmpeg::parseVideoFormatInfo(*answer);
    if (!info) return utils::Error::plain("无法解析视频信息: " + info.error().text());
    if (key) processorsFFmpeg::ProbeMemo::shared().remember(std::move(*key), *info);
    return info;
}

utils::Result<processorsFFmpeg::VideoDefinition> ImportVideoDefinition(const std::string& videoPath) {
    auto info = ImportProbe(videoPath);
    if (!info) return info.error();
    // The first video stream decides. A file without one gives an empty definition, not an error.
    for (const auto& stream : info->streams) {
        if (stream.codec_type == "video") {
            return processorsFFmpeg::VideoInfo::GetVideoDefinition(stream.width, stream.height);
        }
    }
    return processorsFFmpeg::VideoDefinition();
}

std::uint64_t ImportProbeHelperAnswers() { return ProbeHelper::instance().answered(); }

void SetImportProbeProgram(const std::string& program) { ProbeHelper::instance().setProgram(program); }

}  // namespace processors
