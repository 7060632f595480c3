/*
 * Starts a segment's ffmpeg before touching the response, so a failed start returns its error with
 * nothing set, while a running child moves into the response's stream.
 */
#include "processorsFFmpeg/HlsSegment.h"

#include "processorsFFmpeg/FFmpegStream.h"

namespace processorsFFmpeg {

namespace {
constexpr std::size_t kSegmentCopyBytes = 64 * 1024;
}  // namespace

utils::Error StreamSegment(http::Context& c, const platform::Command& command) {
    auto child = platform::Child::start(command);
    if (!child) return child.error();
    c.res.sendStream(200, "video/MP2T",
                     std::make_shared<FFmpegStream>(std::move(*child), "FFmpeg执行错误: ", kSegmentCopyBytes));
    return {};
}

}  // namespace processorsFFmpeg
