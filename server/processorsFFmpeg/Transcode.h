#pragma once
// The live transcode of a video to fragmented MP4 (H.264 Constrained Baseline + AAC), streamed
// to the client while ffmpeg writes it. The stream runs on a thread of the HTTP layer's stream
// pumps, never on a request worker; when the client goes away the HTTP layer cancels the source
// and ffmpeg is killed and reaped at once.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "http/Context.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

struct TranscodeRange {
    std::int64_t start = 0;
    std::int64_t end = 0;
};

class Transcode {
public:
    // Starts ffmpeg for `path` and sets the streamed answer on `c` (200, or 206 with
    // "bytes <start>-<end>/*" when the request has a Range). The error is for failures before
    // the stream starts; nothing is answered then. `width` x `height` (from a probe; 0 when
    // unknown) choose the H.264 level.
    utils::Error VideoStreamTranscode(http::Context& c, const std::string& path, std::int64_t width = 0,
                                      std::int64_t height = 0) const;

    // "" or absent gives 0-0; errors "无效的Range请求头: %s", "无效的Range格式: %s",
    // "无效的起始位置: %s", "无效的结束位置: %s".
    static utils::Result<TranscodeRange> parseRangeHeader(const std::string& rangeHeader);

    // The ffmpeg arguments: "-ss <start>" (start read as seconds) when start > 0, the input, and
    // the H.264 level that fits `width` x `height` (0 x 0 when unknown).
    static std::vector<std::string> transcodeArguments(const std::string& input, std::int64_t start,
                                                       std::int64_t width, std::int64_t height);
    // "3.0", "3.1", "4.0" or "5.1" by frame size.
    static std::string levelFor(std::int64_t width, std::int64_t height);
};

}  // namespace processorsFFmpeg
