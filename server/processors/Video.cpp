#include "processors/Video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <regex>

#include "core/Config.h"
#include "http/StdoutLog.h"
#include "processors/import/ImportProbe.h"
#include "processors/ResourcesDramaSeries.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/Transcode.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "response/Response.h"

namespace processors {
namespace {

void answerError(http::Context& c, int status, const std::string& text) {
    response::JSON(status, boost::json::object{{"error", text}}, c);
}

bool parseInt64(const std::string& text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The way the MP4 route plays a file, from one probe: as it is, or transcoded.
struct PlayWay {
    bool compatible = false;
    std::int64_t width = 0, height = 0;
    std::string codec;
    double duration = 0;
};

PlayWay playWayOf(const std::string& path) {
    PlayWay way;
    // the resident probe helper: no process start and no tool check on the way to the first frame
    auto probe = ImportProbe(path);
    if (!probe) {
        http::writeStdoutSoon("警告: 无法获取视频格式信息，将进行转码以确保兼容性: " + probe.error().text() + "\n");
        return way;
    }
    processorsFFmpeg::VideoInfo info;
    const auto cfg = core::GetConfig();
    info.SetSupportedVideoCodecs(cfg->play.playVideoFormats);
    info.SetSupportedAudioCodecs(cfg->play.playAudioFormats);
    way.compatible = info.IsWebCompatible(*probe);
    if (const auto* video = probe->firstVideo()) {
        way.width = video->width;
        way.height = video->height;
        way.codec = video->codec_name;
    }
    way.duration = probe->durationSeconds();
    return way;
}

}  // namespace

utils::Result<VideoPlayInfo> Video::PlayInfo(const std::string& dramaSeriesId) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    if (!src) return src.error();
    struct stat st {};
    if (::stat(src->c_str(), &st) != 0) return utils::Error::plain("File not found");
    const PlayWay way = playWayOf(*src);
    return VideoPlayInfo{way.duration, !way.compatible};
}

utils::Error Video::VideoMP4Stream(http::Context& c, const std::string& dramaSeriesId) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    if (!src) return src.error();
    const std::string& path = *src;

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        answerError(c, 404, "File not found");
        return {};
    }

    const PlayWay way = playWayOf(path);
    if (way.compatible) {
        http::writeStdoutSoon("######################### 原始流\n");
        VideoMP4Stream_Play(c, st.st_size, path);
    } else {
        http::writeStdoutSoon("######################### 转码流\n");
        VideoMP4Stream_TranscodePlay(c, path, way.width, way.height, way.codec);
    }
    return {};
}

void Video::VideoMP4Stream_Play(http::Context& c, std::int64_t fileSize, const std::string& path) const {
    auto& res = c.res;
    res.setHeader("Cache-Control", "no-cache, no-store, must-revalidate, max-age=0");
    res.setHeader("Pragma", "no-cache");
    res.setHeader("Expires", "0");
    res.setHeader("Accept-Ranges", "bytes");
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Content-Type", "video/mp4");

    const std::string rangeHeader = c.req.header("Range");
    if (rangeHeader.empty()) {
        // The whole file goes with its Content-Length, by sendfile: players that ask without a
        // Range first (GStreamer) learn the size from it, which they need to seek and to reach
        // an MP4 index at the end of the file.
        res.sendFile(path);
        return;
    }

    static const std::regex pattern(R"(bytes=(\d+)-(\d*))");
    std::smatch m;
    if (!std::regex_search(rangeHeader, m, pattern)) return answerError(c, 400, "Invalid range format");
    std::int64_t start = 0, end = 0;
    if (!parseInt64(m[1].str(), start)) return answerError(c, 400, "Invalid start range");
    if (m[2].length() > 0) {
        if (!parseInt64(m[2].str(), end)) return answerError(c, 400, "Invalid end range");
    } else {
        // An open range runs to the end of the file: players such as ffmpeg take the end of a
        // shorter answer for the end of the file. A player that wants less closes the connection.
        end = fileSize - 1;
    }
    if (end > fileSize - 1) end = fileSize - 1;
    if (start >= fileSize || end < start) {
        res.setHeader("Content-Range", "bytes */" + std::to_string(fileSize));
        res.status = 416;
        res.body.clear();
        res.markWritten();
        return;
    }

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return answerError(c, 500, "Failed to open file");
    ::close(fd);

    res.setHeader("Content-Range",
                  "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(fileSize));
    res.setHeader("Content-Disposition", "inline");
    // the range's length is known: it goes with Content-Length, by sendfile
    res.sendFileRange(206, path, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start + 1));
}

void Video::VideoMP4Stream_TranscodePlay(http::Context& c, const std::string& path, std::int64_t width,
                                         std::int64_t height, const std::string& codec) const {
    // its ffmpeg's memory counts from before it starts
    auto turn = processorsFFmpeg::admitMediaWork(c, processorsFFmpeg::transcodeMemoryEstimate(width, height, codec));
    if (!turn) return;
    if (auto err = processorsFFmpeg::Transcode{}.VideoStreamTranscode(c, path, width, height)) {
        http::writeStdoutSoon("视频转码失败: " + err.text() + "\n");
        answerError(c, 500, "视频转码失败: " + err.text());
        return;
    }
    processorsFFmpeg::holdWhileStreaming(c, std::move(*turn));
}

}  // namespace processors
