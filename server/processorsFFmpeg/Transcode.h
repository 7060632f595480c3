#pragma once
// The live transcode of a video to fragmented MP4 (H.264 Constrained Baseline + AAC), streamed
// to the client while ffmpeg writes it. The stream runs on a thread of the HTTP layer's stream
// pumps, never on a request worker; when the client goes away the HTTP layer cancels the source
// and ffmpeg is killed and reaped at once. An ffmpeg that fails part-way cuts the answer (no end
// marker), so the player does not take the part it got for the whole film.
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
    // Starts ffmpeg for `path` and sets the streamed answer on `c`. Where the stream starts:
    //   - the query value "start" (seconds, decimals allowed), the web client's seek: 200;
    //   - else a Range start above 0, read as seconds (TV-box apps, local players): 206 with
    //     "bytes <start>-<end>/*";
    //   - else (no Range, or a start of 0) the beginning: 200 without Content-Range, which players
    //     read as a stream of unknown length that cannot be sought.
    // The error is for failures before the stream starts; nothing is answered then.
    // `width` x `height` (from a probe; 0 when unknown) choose the H.264 level.
    utils::Error VideoStreamTranscode(http::Context& c, const std::string& path, std::int64_t width = 0,
                                      std::int64_t height = 0) const;

    // The head of a transcode started at a Range start (the range form): Accept-Ranges and
    // "Content-Range: bytes <start>-<end>/*"; gives its status, 206.
    static int rangeFormHead(http::Response& res, const TranscodeRange& range);

    // "" or absent gives 0-0; errors "无效的Range请求头: %s", "无效的Range格式: %s",
    // "无效的起始位置: %s", "无效的结束位置: %s".
    static utils::Result<TranscodeRange> parseRangeHeader(const std::string& rangeHeader);

    // A "start" query value: a plain non-negative decimal number of seconds; error
    // "无效的起始时间: %s" otherwise.
    static utils::Result<double> parseStartSeconds(const std::string& text);

    // The ffmpeg arguments: "-ss <start>" when `start` (seconds, as given) is not empty, the
    // input, and the H.264 level that fits `width` x `height` (0 x 0 when unknown).
    static std::vector<std::string> transcodeArguments(const std::string& input, const std::string& start,
                                                       std::int64_t width, std::int64_t height);
    // "3.0", "3.1", "4.0" or "5.1" by frame size.
    static std::string levelFor(std::int64_t width, std::int64_t height);
    // The H.264 output rules every live encode shares, so that browsers decode it: 8-bit 4:2:0,
    // the level by frame size, a key frame at least every 50 frames.
    static std::vector<std::string> browserH264Arguments(std::int64_t width, std::int64_t height);
};

}  // namespace processorsFFmpeg
