#include "processorsFFmpeg/HlsM3u8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/HlsPlaylist.h"
#include "processorsFFmpeg/VideoInfo.h"

namespace processorsFFmpeg {

namespace {

// Seconds added to every segment; 0 keeps neighbouring segments from overlapping, which a
// player would otherwise play twice (see segmentArguments).
constexpr double kSegmentOverlap = 0;

std::string sixDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

utils::Result<double> videoDuration(const std::string& ffprobe, const std::string& input) {
    auto out = platform::run(createCommand(ffprobe, {"-v", "quiet", "-print_format", "json", "-show_format",
                                                     "-show_streams", input}));
    if (!out) return utils::Error::plain("获取视频元数据失败: " + out.error().text() + ", stderr: ");
    if (!out->ok()) return utils::Error::plain("获取视频元数据失败: " + out->failureText() + ", stderr: " + out->err);
    auto info = parseVideoFormatInfo(out->out);
    if (!info) return utils::Error::plain("解析视频元数据失败: " + info.error().text());
    const std::string& text = info->format.duration;
    if (text.empty()) return utils::Error::plain("无法获取视频时长信息");
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0') return utils::Error::plain("解析视频时长失败: invalid syntax " + text);
    return d;
}

// Writes `text` beside `path` and renames it into place; the temporary file is removed on
// any failure.
utils::Error writeAtomically(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return utils::Error::plain("open " + tmp + ": " + std::strerror(errno));
    auto fail = [&](const char* what) {
        const std::string err = std::string(what) + " " + tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    };
    if (::fchmod(fd, 0644) != 0) return fail("chmod");
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string err = "close " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string err = "rename " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    }
    return {};
}

}  // namespace

std::vector<std::string> M3U8::keyframeProbeArguments(const std::string& input) {
    // Packets flagged K are the key frames; reading packets needs no decoding at all.
    return {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
            "-of", "csv=print_section=0", input};
}

std::vector<std::string> M3U8::segmentArguments(const std::string& input, double start, double duration) {
    // The output keeps the source's time line (-output_ts_offset), so consecutive segments join
    // without a jump back to zero at every boundary.
    return {"-ss", sixDecimals(start), "-i", input, "-t", sixDecimals(duration),
            "-c:v", "libx264", "-c:a", "aac", "-f", "mpegts", "-output_ts_offset", sixDecimals(start),
            "-preset", "ultrafast", "-crf", "23", "-b:a", "128k", "-b:v", "2000k", "-b:a", "128k",
            "-threads", "0", "pipe:1"};
}

utils::Result<std::string> M3U8::CreateM3u8File(const std::string& dramaSeriesId, const std::string& videoSrc,
                                                const std::string& m3u8Path) const {
    auto ffprobe = FFmpeg{}.IsFFprobeAvailable();
    if (!ffprobe) return utils::Error::plain("ffprobe不可用: " + ffprobe.error().text());
    auto input = mediaInput(videoSrc);
    if (!input) return utils::Error::plain("获取关键帧信息失败: " + input.error().text() + ", stderr: ");
    auto probe = platform::run(createCommand(*ffprobe, keyframeProbeArguments(*input)));
    if (!probe) return utils::Error::plain("获取关键帧信息失败: " + probe.error().text() + ", stderr: ");
    if (!probe->ok())
        return utils::Error::plain("获取关键帧信息失败: " + probe->failureText() + ", stderr: " + probe->err);
    const KeyframePlan plan = keyframesFusion(ParseKeyframeTimes(probe->out));
    auto duration = videoDuration(*ffprobe, *input);
    if (!duration) return duration.error();
    std::string text = PlaylistText(dramaSeriesId, plan.maxGap + plan.added, Fragments(plan, *duration, kSegmentOverlap));
    if (auto err = writeAtomically(m3u8Path, text)) return err;
    return text;
}

utils::Result<platform::Command> M3U8::PlayVideoM3u8(const std::string& videoSrc, double start, double duration,
                                                     std::shared_ptr<platform::CancelToken> context) const {
    auto ffmpeg = FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    auto input = mediaInput(videoSrc);
    if (!input) return utils::Error::plain("视频文件不存在: " + videoSrc);
    return createCommandContext(std::move(context), *ffmpeg, segmentArguments(*input, start, duration));
}

}  // namespace processorsFFmpeg
