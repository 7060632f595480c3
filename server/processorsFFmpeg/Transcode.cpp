#include "processorsFFmpeg/Transcode.h"

#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <memory>

#include "core/Log.h"
#include "platform/Process.h"
#include "processorsFFmpeg/FFmpeg.h"

namespace processorsFFmpeg {
namespace {

constexpr std::size_t kCopyBytes = 32 * 1024;
constexpr auto kEndGrace = std::chrono::seconds(10);

bool parseInt64(const std::string& text, std::int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first != last;
}

// ffmpeg's output as a stream source. read() runs on a stream pump thread; cancel() comes from
// the connection when the client leaves.
class TranscodeSource : public http::StreamSource {
public:
    TranscodeSource(platform::Child child, std::shared_ptr<platform::CancelToken> context)
        : reader_(std::move(child)), context_(std::move(context)) {}

    std::size_t read(char* buf, std::size_t size) override {
        if (ended_) return 0;
        std::size_t n = reader_.read(buf, std::min(size, kCopyBytes));
        if (n == 0) finish();
        return n;
    }

    void cancel() override {
        context_->cancel();
        reader_.child().kill();
    }

private:
    // The output ended: give ffmpeg a moment to exit, then kill it; reaped either way.
    void finish() {
        ended_ = true;
        auto status = reader_.child().wait(kEndGrace);
        if (!status) {
            reader_.child().kill();
            status = reader_.child().wait(std::chrono::milliseconds(-1));
        }
        if (!context_->cancelled() && !(WIFEXITED(*status) && WEXITSTATUS(*status) == 0)) {
            core::Log(core::LogLevel::Warn, "ffmpeg transcode ended with " + platform::describeWaitStatus(*status) +
                                                ": " + reader_.stderrTail().substr(reader_.stderrTail().size() > 512
                                                                                       ? reader_.stderrTail().size() - 512
                                                                                       : 0));
        }
    }

    platform::ChildReader reader_;
    std::shared_ptr<platform::CancelToken> context_;
    bool ended_ = false;
};

}  // namespace

utils::Result<TranscodeRange> Transcode::parseRangeHeader(const std::string& rangeHeader) {
    TranscodeRange range;
    if (rangeHeader.empty()) return range;
    const std::string prefix = "bytes=";
    if (rangeHeader.rfind(prefix, 0) != 0) return utils::Error::plain("无效的Range请求头: " + rangeHeader);
    const std::string spec = rangeHeader.substr(prefix.size());
    const auto dash = spec.find('-');
    if (dash == std::string::npos || spec.find('-', dash + 1) != std::string::npos)
        return utils::Error::plain("无效的Range格式: " + rangeHeader);
    const std::string first = spec.substr(0, dash), second = spec.substr(dash + 1);
    if (!first.empty() && !parseInt64(first, range.start)) return utils::Error::plain("无效的起始位置: " + first);
    if (!second.empty() && !parseInt64(second, range.end)) return utils::Error::plain("无效的结束位置: " + second);
    return range;
}

std::string Transcode::levelFor(std::int64_t width, std::int64_t height) {
    // Frame size in 16x16 macroblocks against the H.264 level limits.
    const std::int64_t blocks = ((width + 15) / 16) * ((height + 15) / 16);
    if (blocks <= 0) return "4.0";
    if (blocks <= 1620) return "3.0";
    if (blocks <= 3600) return "3.1";
    if (blocks <= 8192) return "4.0";
    return "5.1";
}

std::vector<std::string> Transcode::transcodeArguments(const std::string& input, std::int64_t start, std::int64_t width,
                                                       std::int64_t height) {
    std::vector<std::string> args;
    if (start > 0) args.insert(args.end(), {"-ss", std::to_string(start)});
    args.insert(args.end(), {"-i", input,
                             "-c:v", "libx264", "-profile:v", "baseline", "-level", levelFor(width, height),
                             // 10-bit and 4:2:2 sources cannot be coded in baseline as they are
                             "-pix_fmt", "yuv420p",
                             // a key frame every 50 frames: the first fragment comes after ~2 s of video
                             "-g", "50", "-keyint_min", "25",
                             "-preset", "fast", "-tune", "zerolatency",
                             "-c:a", "aac", "-ar", "44100", "-b:a", "128k",
                             // subtitle and data streams cannot always be put into MP4 and are not played
                             "-sn", "-dn",
                             "-f", "mp4", "-movflags", "+frag_keyframe+empty_moov+default_base_moof+faststart",
                             "pipe:1"});
    return args;
}

utils::Error Transcode::VideoStreamTranscode(http::Context& c, const std::string& path, std::int64_t width,
                                             std::int64_t height) const {
    auto ffmpeg = FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    const std::string rangeHeader = c.req.header("Range");
    auto range = parseRangeHeader(rangeHeader);
    if (!range) return range.error();
    auto input = mediaInput(path);
    if (!input) return utils::Error::plain("无法启动ffmpeg: " + input.error().text());

    auto context = std::make_shared<platform::CancelToken>();
    auto child = platform::Child::start(
        createCommandContext(context, *ffmpeg, transcodeArguments(*input, range->start, width, height)));
    if (!child) {
        context->cancel();
        return utils::Error::plain("无法启动ffmpeg: " + child.error().text());
    }

    c.res.setHeader("Accept-Ranges", "bytes");
    int status = 200;
    if (!rangeHeader.empty()) {
        c.res.setHeader("Content-Range",
                        "bytes " + std::to_string(range->start) + "-" + std::to_string(range->end) + "/*");
        status = 206;
    }
    c.res.sendStream(status, "video/mp4", std::make_shared<TranscodeSource>(std::move(*child), context));
    return {};
}

}  // namespace processorsFFmpeg
