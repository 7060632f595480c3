/*
 * Runs ffmpeg once per request, collects its piped JPEG stream in memory and cuts it into
 * pictures. The poster path takes a server turn around that run; the Base64 path takes none, so
 * its caller must hold one, sized by ExtractMemory.
 */
#include "processorsFFmpeg/Thumbnail.h"

#include <algorithm>

#include "platform/Process.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "utils/Base64.h"

namespace processorsFFmpeg {

std::vector<std::string> Thumbnail::splitMJPEGStream(std::string_view data) {
    std::vector<std::string> pictures;
    std::size_t i = 0;
    // Written as i + 1 so that empty input does not wrap size() - 1 around.
    while (i + 1 < data.size()) {
        if (static_cast<unsigned char>(data[i]) == 0xFF && static_cast<unsigned char>(data[i + 1]) == 0xD8) {
            // The search starts past the two marker bytes. For FF D8 01 FF D9 at 0, end is 3, five
            // bytes are copied and i becomes 5.
            const auto end = data.find("\xFF\xD9", i + 2);
            if (end == std::string_view::npos) break;
            pictures.emplace_back(data.substr(i, end + 2 - i));
            i = end + 2;
        } else {
            ++i;
        }
    }
    return pictures;
}

utils::Result<std::vector<std::string>> Thumbnail::ExtractThumbnail(const std::string& videoPath,
                                                                    std::int64_t frameCount,
                                                                    std::int64_t thumbnailFilter) const {
    auto ffmpeg = FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    auto input = mediaInput(videoPath);
    if (!input) return utils::Error::plain("FFmpeg执行失败: " + input.error().text() + ", stderr: ");
    // A count of 0 or less becomes 1, and 250 becomes 100.
    const std::int64_t count = std::clamp<std::int64_t>(frameCount, 1, kMaxFrames);

    platform::RunLimits limits;
    limits.maxStdout = kMaxOutputBytes;
    // The filter passes one frame per batch, so 5 pictures with batches of 100 need about 500
    // frames, and a short video gives fewer than asked. With vfr, ffmpeg does not repeat frames to
    // fill the gaps between the picked ones.
    auto run = platform::run(createCommand(*ffmpeg, {"-i", *input, "-vf", "thumbnail=" + std::to_string(thumbnailFilter),
                                                     "-vframes", std::to_string(count), "-f", "image2pipe", "-vcodec",
                                                     "mjpeg", "-q:v", "2", "-vsync", "vfr", "pipe:1"}),
                             limits);
    // Without a run result there is no stderr to quote, so the message ends empty; a failed exit
    // below appends the real one.
    if (!run) return utils::Error::plain("FFmpeg执行失败: " + run.error().text() + ", stderr: ");
    if (!run->ok()) return utils::Error::plain("FFmpeg执行失败: " + run->failureText() + ", stderr: " + run->err);
    auto pictures = splitMJPEGStream(run->out);
    if (pictures.empty()) return utils::Error::plain("未能从视频中提取到关键帧，stderr: " + run->err);
    return pictures;
}

std::uint64_t Thumbnail::ExtractMemory(const std::string& videoPath) const {
    const VideoPicture picture = VideoInfo{}.GetVideoPicture(videoPath);
    return thumbnailMemoryEstimate(picture.width, picture.height, picture.codec, kBatch);
}

utils::Result<std::string> Thumbnail::ExtractThumbnailPoster(const std::string& videoPath) const {
    // Held until return, so the turn covers the whole ffmpeg run; the wait for it has no deadline.
    auto turn = MediaWork::server().takeForServer();
    auto pictures = ExtractThumbnail(videoPath, 1, kBatch);
    if (!pictures) return pictures.error();
    // front() is valid because ExtractThumbnail turns an empty list into an error.
    return std::move(pictures->front());
}

utils::Result<std::vector<std::string>> Thumbnail::ExtractThumbnailAsBase64(const std::string& videoPath,
                                                                            std::int64_t frameCount, int level) const {
    (void)level;  // one level exists: the thumbnail filter over batches of kBatch frames
    auto pictures = ExtractThumbnail(videoPath, frameCount, kBatch);
    if (!pictures) return pictures.error();
    std::vector<std::string> urls;
    urls.reserve(pictures->size());
    for (const auto& picture : *pictures) urls.push_back("data:image/jpeg;base64," + utils::Base64Encode(picture));
    return urls;
}

}  // namespace processorsFFmpeg
