/*
 * Runs ffprobe on a video, binds its JSON to structs and derives playability, basic facts and a
 * size label from them. Whatever needs a source's probe goes through GetVideoFormatInfo, which
 * asks the process-wide ProbeMemo before it starts ffprobe, so picture and basic facts of an
 * unchanged file can share one run. The compatibility check takes a finished probe instead of a
 * path, and the codec lists must be set before it is called. Failures come back as a Result,
 * except in GetVideoPicture, which turns them into an empty picture.
 */
#include "processorsFFmpeg/VideoInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "http/StdoutLog.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/ProbeMemo.h"
#include "utils/json/Bind.h"

namespace processorsFFmpeg {
namespace {

// Gives the names separated by spaces in brackets, such as "[aac mp3]"; an empty list gives "[]".
std::string listText(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? " " : "") + list[i];
    return out + "]";
}

bool contains(const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

}  // namespace

double VideoFormatInfo::durationSeconds() const {
    // The second pointer is null when there is no video stream, hence the null check below.
    for (const std::string* text : {&format.duration, firstVideo() ? &firstVideo()->duration : nullptr}) {
        if (!text || text->empty()) continue;
        char* end = nullptr;
        const double seconds = std::strtod(text->c_str(), &end);
        // The whole text must be a number: "N/A" stops strtod at its first character and is passed
        // over. strtod also accepts "inf" and "nan", which isfinite rejects.
        if (*end == '\0' && std::isfinite(seconds) && seconds > 0) return seconds;
    }
    return 0;
}

// The reference may point into this object, so it must not be kept past a change of the list.
const std::vector<std::string>& VideoInfo::GetSupportedVideoCodecs() const {
    return supportedVideoCodecs.empty() ? CT_SupportedVideoCodecs : supportedVideoCodecs;
}

const std::vector<std::string>& VideoInfo::GetSupportedAudioCodecs() const {
    return supportedAudioCodecs.empty() ? CT_SupportedAudioCodecs : supportedAudioCodecs;
}

utils::Result<VideoFormatInfo> parseVideoFormatInfo(const std::string& json) {
    VideoFormatInfo info;
    if (auto err = utils::json::bind(json, info)) return err;
    return info;
}

utils::Result<VideoFormatInfo> VideoInfo::GetVideoFormatInfo(const std::string& src) const {
    auto ffprobe = FFmpeg{}.IsFFprobeAvailable();
    if (!ffprobe) return utils::Error::plain("ffprobe不可用: " + ffprobe.error().text());
    auto input = mediaInput(src);
    if (!input) return utils::Error::plain("无法获取视频信息: " + input.error().text());

    // The key is taken before ffprobe runs: if the file changes meanwhile, the result is filed
    // under the old state and not under the new one.
    auto key = ProbeMemo::keyOf(src, *ffprobe);
    if (key) {
        if (auto known = ProbeMemo::shared().find(*key)) return *known;
    }

    auto run = platform::run(createCommand(*ffprobe, {"-v", "quiet", "-print_format", "json", "-show_streams", "-show_format", *input}));
    if (!run) return utils::Error::plain("无法获取视频信息: " + run.error().text());
    if (!run->ok()) return utils::Error::plain("无法获取视频信息: " + run->failureText());
    auto info = parseVideoFormatInfo(run->out);
    if (!info) return utils::Error::plain("无法解析视频信息: " + info.error().text());
    if (key) ProbeMemo::shared().remember(std::move(*key), *info);
    return info;
}

VideoPicture VideoInfo::GetVideoPicture(const std::string& src) const {
    VideoPicture picture;
    if (auto probe = GetVideoFormatInfo(src)) {
        if (const auto* video = probe->firstVideo()) picture = {video->width, video->height, video->codec_name};
    }
    return picture;
}

bool VideoInfo::IsWebCompatible(const VideoFormatInfo& formatInfo) const {
    bool compatible = true;
    std::string lines;
    for (const auto& stream : formatInfo.streams) {
        if (stream.codec_type == "video") {
            const auto& list = GetSupportedVideoCodecs();
            lines += "######################### 视频编解码器： " + listText(list) + "\n";
            lines += "######################### 视频编码： " + stream.codec_name + "\n";
            // No early exit after a miss, so the log still shows the remaining streams. With no
            // video or audio stream the answer stays true.
            compatible = compatible && contains(list, stream.codec_name);
        } else if (stream.codec_type == "audio") {
            const auto& list = GetSupportedAudioCodecs();
            lines += "######################### 编解码器： " + listText(list) + "\n";
            lines += "######################### 音频编码： " + stream.codec_name + "\n";
            compatible = compatible && contains(list, stream.codec_name);
        }
    }
    if (!lines.empty()) http::writeStdoutSoon(lines);
    return compatible;
}

utils::Result<VideoBasicInfo> VideoInfo::GetVideoBasicInfo(const std::string& src) const {
    auto probe = GetVideoFormatInfo(src);
    if (!probe) return utils::Error::plain("无法获取视频格式信息: " + probe.error().text());
    VideoBasicInfo facts;
    if (const auto* video = probe->firstVideo()) {
        facts.Width = video->width;
        facts.Height = video->height;
        facts.Duration = video->duration;
    }
    // The stream's own duration wins here, the reverse of durationSeconds; the container's fills
    // in when it is empty.
    if (facts.Duration.empty()) facts.Duration = probe->format.duration;
    facts.BitRate = probe->format.bit_rate;
    facts.Size = probe->format.size;
    return facts;
}

VideoDefinition VideoInfo::GetVideoDefinition(std::int64_t width, std::int64_t height) {
    // The shorter side decides, so a portrait 1080x1920 is "1080P" like its landscape form, while
    // a wide 1920x800 is only "720P".
    const std::int64_t m = std::min(width, height);
    if (m >= 4320) return "8K";
    if (m >= 2160) return "4K";
    if (m >= 1440) return "2K";
    if (m >= 1080) return "1080P";
    if (m >= 720) return "720P";
    if (m >= 480) return "HighDefinition";
    if (m > 0) return "StandardDefinition";
    return "";
}

}  // namespace processorsFFmpeg
