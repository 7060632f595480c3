#include "processors/Video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <regex>

#include "core/Config.h"
#include "http/StdoutLog.h"
#include "processors/ResourcesDramaSeries.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/Transcode.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "response/Response.h"

namespace processors {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kGiB = 1024 * kMiB;

void answerError(http::Context& c, int status, const std::string& text) {
    response::JSON(status, boost::json::object{{"error", text}}, c);
}

bool parseInt64(const std::string& text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

std::int64_t rangeChunkFor(std::int64_t fileSize) {
    if (fileSize <= 1 * kGiB) return 2 * kMiB;
    if (fileSize <= 4 * kGiB) return 4 * kMiB;
    if (fileSize <= 10 * kGiB) return 8 * kMiB;
    return 16 * kMiB;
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

    processorsFFmpeg::VideoInfo info;
    auto probe = info.GetVideoFormatInfo(path);
    bool compatible = false;
    std::int64_t width = 0, height = 0;
    if (!probe) {
        http::writeStdoutSoon("警告: 无法获取视频格式信息，将进行转码以确保兼容性: " + probe.error().text() + "\n");
    } else {
        const auto cfg = core::GetConfig();
        info.SetSupportedVideoCodecs(cfg->play.playVideoFormats);
        info.SetSupportedAudioCodecs(cfg->play.playAudioFormats);
        compatible = info.IsWebCompatible(*probe);
        for (const auto& s : probe->streams) {
            if (s.codec_type == "video") {
                width = s.width;
                height = s.height;
                break;
            }
        }
    }
    if (compatible) {
        http::writeStdoutSoon("######################### 原始流\n");
        VideoMP4Stream_Play(c, st.st_size, path);
    } else {
        http::writeStdoutSoon("######################### 转码流\n");
        VideoMP4Stream_TranscodePlay(c, path, width, height);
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
    res.setHeader("Transfer-Encoding", "chunked");

    const std::string rangeHeader = c.req.header("Range");
    if (rangeHeader.empty()) {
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
        // start + 2 x chunk cannot overflow: start < 2^63 is refused below when past the file
        end = start > fileSize ? start : std::min(start + 2 * rangeChunkFor(fileSize), fileSize - 1);
    }
    if (end > fileSize - 1) end = fileSize - 1;
    if (start >= fileSize || end < start) {
        res.headers.erase("Transfer-Encoding");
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
    res.sendFileRange(206, path, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start + 1));
}

void Video::VideoMP4Stream_TranscodePlay(http::Context& c, const std::string& path, std::int64_t width,
                                         std::int64_t height) const {
    auto turn = processorsFFmpeg::admitMediaWork(c);
    if (!turn) return;
    if (auto err = processorsFFmpeg::Transcode{}.VideoStreamTranscode(c, path, width, height)) {
        http::writeStdoutSoon("视频转码失败: " + err.text() + "\n");
        answerError(c, 500, "视频转码失败: " + err.text());
        return;
    }
    processorsFFmpeg::holdWhileStreaming(c, std::move(*turn));
}

}  // namespace processors
