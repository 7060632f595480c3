#pragma once
// The HLS side of the ffmpeg layer: building an episode's playlist from its key frames, and the
// ffmpeg command of one segment.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "utils/Error.h"

namespace processorsFFmpeg {

// One segment's ffmpeg: its command, and the memory it will hold (a transcode's estimate).
struct SegmentCommand {
    platform::Command command;
    std::uint64_t memory = 0;
};

class M3U8 {
public:
    // Probes the video's key frames and duration (one ffprobe run), writes the playlist to m3u8Path (0644, through
    // a temporary file and a rename, so no partial playlist is ever seen there) and gives its text.
    // The key-frame scan reads the whole file, which takes as long as the file is large: it has
    // no time limit, but ends when `wanted` gives false (the client went away) or when it makes
    // no progress (reads nothing and writes nothing) for the stall limit. The playlist names the
    // video's size and modification time from before the scan (SourceLine). An ffprobe whose scan leaves out the container's line is
    // asked for the stream probe as well, which keeps the process layer's time limit.
    utils::Result<std::string> CreateM3u8File(const std::string& dramaSeriesId, const std::string& videoSrc,
                                              const std::string& m3u8Path,
                                              const std::function<bool()>& wanted = {}) const;

    // How long the key-frame scan may go without progress (60 s); tests shorten it.
    static void SetKeyframeScanStallLimit(std::chrono::milliseconds limit);

    // The ffmpeg command of one segment as MPEG-TS on stdout, bound to `context`. Errors:
    // "FFmpeg不可用: %v", "视频文件不存在: %s" (also for a path that is no regular file).
    utils::Result<SegmentCommand> PlayVideoM3u8(const std::string& videoSrc, double start, double duration,
                                                   std::shared_ptr<platform::CancelToken> context) const;

    static std::vector<std::string> keyframeProbeArguments(const std::string& input);
    // `width` x `height` (0 x 0 when unknown) choose the H.264 level.
    static std::vector<std::string> segmentArguments(const std::string& input, double start, double duration,
                                                     std::int64_t width = 0, std::int64_t height = 0);
};

}  // namespace processorsFFmpeg
