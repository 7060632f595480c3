#pragma once
// What ffprobe says about a video, whether a browser plays its codecs as they are, its basic
// facts (size, duration) and its definition label.
//
//   processorsFFmpeg::VideoInfo info;                       // empty lists: the built-in ones
//   info.SetSupportedVideoCodecs(cfg->play.playVideoFormats);
//   auto probe = info.GetVideoFormatInfo(path);             // ffprobe, remembered per file
//   bool asIs = probe && info.IsWebCompatible(*probe);
//   auto facts = info.GetVideoBasicInfo(path);              // width, height, duration, ...
//   std::string label = processorsFFmpeg::VideoInfo::GetVideoDefinition(w, h);   // "1080P"
//
// A successful probe is remembered, keyed on the video's path, size and mtime and on the ffprobe
// file that made it; a changed video is probed anew, a failed probe is tried again next time.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>

#include "utils/Error.h"

namespace processorsFFmpeg {

inline const std::vector<std::string> CT_SupportedVideoCodecs{"h264", "vp8", "vp9", "av1", "hevc"};
inline const std::vector<std::string> CT_SupportedAudioCodecs{"aac", "mp3", "vorbis", "opus", "pcm_s16le", "pcm_s24le"};

// The part of ffprobe's JSON that is read; members carry ffprobe's key names.
struct VideoStreamInfo {
    std::string codec_type;
    std::string codec_name;
    std::string profile;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string duration;  // seconds, as ffprobe prints them
    std::string bit_rate;
};
BOOST_DESCRIBE_STRUCT(VideoStreamInfo, (), (codec_type, codec_name, profile, width, height, duration, bit_rate))

struct VideoContainerInfo {
    std::string duration;
    std::string size;
    std::string bit_rate;
    std::string start_time;  // seconds of the first time stamp (MPEG-TS starts at 1.4 s and later)
};
BOOST_DESCRIBE_STRUCT(VideoContainerInfo, (), (duration, size, bit_rate, start_time))

struct VideoFormatInfo {
    std::vector<VideoStreamInfo> streams;
    VideoContainerInfo format;

    // Seconds: the container's duration, else the first video stream's; 0 when neither is known.
    double durationSeconds() const;
    // The first stream of type "video", or none.
    const VideoStreamInfo* firstVideo() const {
        for (const auto& s : streams)
            if (s.codec_type == "video") return &s;
        return nullptr;
    }
};
BOOST_DESCRIBE_STRUCT(VideoFormatInfo, (), (streams, format))

struct VideoBasicInfo {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::string Duration;
    std::string BitRate;
    std::string Size;
};

// One of "8K", "4K", "2K", "1080P", "720P", "HighDefinition", "StandardDefinition" or "".
using VideoDefinition = std::string;

// A video's picture as its first video stream tells it.
struct VideoPicture {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string codec;  // ffprobe's codec name
};

class VideoInfo {
public:
    std::vector<std::string> supportedVideoCodecs;
    std::vector<std::string> supportedAudioCodecs;

    void SetSupportedVideoCodecs(std::vector<std::string> list) { supportedVideoCodecs = std::move(list); }
    void SetSupportedAudioCodecs(std::vector<std::string> list) { supportedAudioCodecs = std::move(list); }
    const std::vector<std::string>& GetSupportedVideoCodecs() const;
    const std::vector<std::string>& GetSupportedAudioCodecs() const;

    // "ffprobe -v quiet -print_format json -show_streams -show_format file:<path>" (the container's
    // duration is the only one MKV and others carry). Errors: "ffprobe不可用: %v",
    // "无法获取视频信息: %v", "无法解析视频信息: %v".
    utils::Result<VideoFormatInfo> GetVideoFormatInfo(const std::string& src) const;
    // Every video and audio stream's codec is in its list; writes the diagnostic lines.
    bool IsWebCompatible(const VideoFormatInfo& formatInfo) const;
    // Error: "无法获取视频格式信息: %v".
    utils::Result<VideoBasicInfo> GetVideoBasicInfo(const std::string& src) const;
    // From GetVideoFormatInfo; 0 x 0 and no codec when the probe fails or finds no video stream.
    VideoPicture GetVideoPicture(const std::string& src) const;
    static VideoDefinition GetVideoDefinition(std::int64_t width, std::int64_t height);
};

// Reads ffprobe's JSON; the error is the parse failure's text.
utils::Result<VideoFormatInfo> parseVideoFormatInfo(const std::string& json);

}  // namespace processorsFFmpeg
