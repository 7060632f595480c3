#include "processorsFFmpeg/Transcode.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>

#include "platform/Process.h"
#include "processorsFFmpeg/AudioLayout.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/FFmpegStream.h"

namespace processorsFFmpeg {
namespace {

constexpr std::size_t kCopyBytes = 32 * 1024;

bool parseInt64(const std::string& text, std::int64_t& out) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first != last;
}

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

std::vector<std::string> Transcode::browserH264Arguments(std::int64_t width, std::int64_t height) {
    return {"-level", levelFor(width, height),
            // 10-bit and 4:2:2 sources would give High 10 / High 4:2:2, which browsers do not decode
            "-pix_fmt", "yuv420p",
            // a key frame every 50 frames: 2 s at 25 fps
            "-g", "50", "-keyint_min", "25"};
}

utils::Result<double> Transcode::parseStartSeconds(const std::string& text) {
    const bool plain = !text.empty() && text.size() <= 20 && text.front() != '.' && text.back() != '.' &&
                       text.find_first_not_of("0123456789.") == std::string::npos &&
                       std::count(text.begin(), text.end(), '.') <= 1;
    if (!plain) return utils::Error::plain("无效的起始时间: " + text);
    return std::strtod(text.c_str(), nullptr);
}

std::vector<std::string> Transcode::transcodeArguments(const std::string& input, const std::string& start,
                                                       std::int64_t width, std::int64_t height) {
    std::vector<std::string> args;
    if (!start.empty()) args.insert(args.end(), {"-ss", start});
    args.insert(args.end(), {"-i", input, "-c:v", "libx264", "-profile:v", "baseline"});
    const auto h264 = browserH264Arguments(width, height);
    args.insert(args.end(), h264.begin(), h264.end());
    args.insert(args.end(), {"-preset", "fast", "-tune", "zerolatency",
                             "-c:a", "aac", "-af", playableAudioLayoutFilter(), "-ar", "44100", "-b:a", "128k",
                             // subtitle and data streams cannot always be put into MP4 and are not played
                             "-sn", "-dn",
                             // a fragment as soon as a track holds 10 ms (shorter than any frame of
                             // picture or sound): the player gets the first frame as soon as it is
                             // encoded, where a fragment per key-frame interval (2 s) kept it waiting
                             // for the whole interval. A fragment per packet ("frag_every_frame")
                             // loses sound frames in libavformat players (ffmpeg, mpv).
                             "-f", "mp4", "-frag_duration", "10000",
                             "-movflags", "+frag_keyframe+empty_moov+default_base_moof+faststart",
                             "pipe:1"});
    return args;
}

int Transcode::rangeFormHead(http::Response& res, const TranscodeRange& range) {
    res.setHeader("Accept-Ranges", "bytes");
    res.setHeader("Content-Range", "bytes " + std::to_string(range.start) + "-" + std::to_string(range.end) + "/*");
    return 206;
}

utils::Error Transcode::VideoStreamTranscode(http::Context& c, const std::string& path, std::int64_t width,
                                             std::int64_t height) const {
    auto ffmpeg = FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    const std::string rangeHeader = c.req.header("Range");
    auto range = parseRangeHeader(rangeHeader);
    if (!range) return range.error();
    const auto startQuery = c.req.query("start");
    std::string start;  // seconds, as ffmpeg reads them after "-ss"; empty: from the beginning
    if (startQuery) {
        auto seconds = parseStartSeconds(*startQuery);
        if (!seconds) return seconds.error();
        if (*seconds > 0) start = *startQuery;
    } else if (range->start > 0) {
        start = std::to_string(range->start);
    }
    auto input = mediaInput(path);
    if (!input) return utils::Error::plain("无法启动ffmpeg: " + input.error().text());

    auto context = std::make_shared<platform::CancelToken>();
    auto child = platform::Child::start(createCommandContext(context, *ffmpeg, transcodeArguments(*input, start, width, height)));
    if (!child) {
        context->cancel();
        return utils::Error::plain("无法启动ffmpeg: " + child.error().text());
    }

    // Only the answer in the range form offers ranges: players such as ffmpeg seek a stream that
    // does by asking for a byte range, which this route reads as seconds.
    int status = 200;
    if (!startQuery && range->start > 0) {
        status = rangeFormHead(c.res, *range);
    }
    c.res.sendStream(status, "video/mp4", std::make_shared<FFmpegStream>(std::move(*child), "ffmpeg transcode ended with ", kCopyBytes));
    return {};
}

}  // namespace processorsFFmpeg
