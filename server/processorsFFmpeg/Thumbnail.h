#pragma once
// Still pictures of a video: ffmpeg's thumbnail filter picks one representative frame of each
// batch of consecutive frames; the frames come as a stream of JPEG pictures that is cut apart.
//
//   auto poster = processorsFFmpeg::Thumbnail{}.ExtractThumbnailPoster(path);   // one JPEG
//   if (!poster) ...poster.error().text()...
//
// The video must be an existing regular file (given to ffmpeg as "file:<absolute path>"); the
// count is capped (kMaxFrames) and so is the output read from ffmpeg (kMaxOutputBytes).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "utils/Error.h"

namespace processorsFFmpeg {

class Thumbnail {
public:
    static constexpr std::int64_t kMaxFrames = 100;
    static constexpr std::int64_t kBatch = 100;  // frames the filter picks each picture from
    static constexpr std::size_t kMaxOutputBytes = 256u << 20;

    // Data URLs ("data:image/jpeg;base64,…") of the pictures, in frame order; `level` 1 only.
    utils::Result<std::vector<std::string>> ExtractThumbnailAsBase64(const std::string& videoPath,
                                                                     std::int64_t frameCount, int level) const;
    // What the ffmpeg of ExtractThumbnailAsBase64 holds for the video (its picture from the
    // probe), counted against the memory of live ffmpeg before it starts.
    std::uint64_t ExtractMemory(const std::string& videoPath) const;
    // The first picture (count 1, batch 100): the import's cover of a video without one.
    utils::Result<std::string> ExtractThumbnailPoster(const std::string& videoPath) const;
    // Errors: "FFmpeg不可用: %v", "FFmpeg执行失败: %v, stderr: %s", "未能从视频中提取到关键帧，stderr: %s".
    utils::Result<std::vector<std::string>> ExtractThumbnail(const std::string& videoPath, std::int64_t frameCount,
                                                             std::int64_t thumbnailFilter) const;

    // Each FF D8 … first following FF D9 run; an unfinished tail is dropped.
    static std::vector<std::string> splitMJPEGStream(std::string_view data);
};

}  // namespace processorsFFmpeg
