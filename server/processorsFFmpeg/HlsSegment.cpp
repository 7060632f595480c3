#include "processorsFFmpeg/HlsSegment.h"

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace processorsFFmpeg {

namespace {

constexpr std::size_t kSegmentCopyBytes = 64 * 1024;
constexpr auto kSegmentEndGrace = std::chrono::seconds(10);

class SegmentSource : public http::StreamSource {
public:
    explicit SegmentSource(platform::Child child) : reader_(std::move(child)) {}

    std::size_t read(char* buf, std::size_t size) override {
        if (ended_) return 0;
        const std::size_t n = reader_.read(buf, std::min(size, kSegmentCopyBytes));
        if (n == 0) finish();
        return n;
    }
    void cancel() override {
        if (auto& ctx = reader_.child().context()) ctx->cancel();
        reader_.child().kill();
    }

private:
    // The output ended: let ffmpeg exit (killed after a grace time), reap it, report a failure
    // unless the client left (the pipe was ended on purpose).
    void finish() {
        ended_ = true;
        auto& child = reader_.child();
        auto status = child.wait(kSegmentEndGrace);
        if (!status) {
            child.kill();
            status = child.wait(std::chrono::milliseconds(-1));
        }
        const bool cancelled = reader_.cancelled();
        if (!cancelled && status && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
            std::printf("FFmpeg执行错误: %s\n", platform::describeWaitStatus(*status).c_str());
            std::fflush(stdout);
        }
    }

    platform::ChildReader reader_;
    bool ended_ = false;
};

}  // namespace

utils::Error StreamSegment(http::Context& c, const platform::Command& command) {
    auto child = platform::Child::start(command);
    if (!child) return child.error();
    c.res.sendStream(200, "video/MP2T", std::make_shared<SegmentSource>(std::move(*child)));
    return {};
}

}  // namespace processorsFFmpeg
