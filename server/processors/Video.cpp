#include "processors/Video.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "core/Config.h"
#include "core/Database.h"
#include "errorMessage/ErrorCodes.h"
#include "http/FileAnswer.h"
#include "http/StdoutLog.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "processors/import/ImportProbe.h"
#include "processors/ResourcesDramaSeries.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/ProbeMemo.h"
#include "processorsFFmpeg/ToolMemo.h"
#include "processorsFFmpeg/Transcode.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "response/Response.h"

namespace processors {
namespace {

void answerError(http::Context& c, int status, const std::string& text) {
    response::JSON(status, boost::json::object{{"error", text}}, c);
}

bool parseInt64(std::string_view text, std::int64_t& out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// The first "bytes=<digits>-<digits or none>" anywhere in a Range header (the first range of a
// list; what comes around it is not looked at).
struct ByteRangeText {
    std::string_view first, last;
};
std::optional<ByteRangeText> findByteRange(std::string_view header) {
    constexpr std::string_view kUnit = "bytes=";
    const auto digitsFrom = [&](std::size_t i) {
        while (i < header.size() && header[i] >= '0' && header[i] <= '9') ++i;
        return i;
    };
    for (std::size_t at = header.find(kUnit); at != std::string_view::npos; at = header.find(kUnit, at + 1)) {
        const std::size_t first = at + kUnit.size(), dash = digitsFrom(first);
        if (dash == first || dash == header.size() || header[dash] != '-') continue;
        return ByteRangeText{header.substr(first, dash - first), header.substr(dash + 1, digitsFrom(dash + 1) - dash - 1)};
    }
    return std::nullopt;
}

// The way the MP4 route plays a file, from one probe: as it is, or transcoded.
struct PlayWay {
    bool compatible = false;
    std::int64_t width = 0, height = 0;
    std::string codec;
    double duration = 0;
};

// The probe of the file the route holds open (`stamp` from its fstat), as remembered for the
// tool found last; nothing when it is not remembered (no lookup, no tool check, no ffprobe).
std::optional<processorsFFmpeg::VideoFormatInfo> rememberedProbe(const std::string& path,
                                                                 const processorsFFmpeg::FileStamp& stamp) {
    auto ffprobe = processorsFFmpeg::RememberedPath("ffprobe");
    if (!ffprobe) return std::nullopt;
    return processorsFFmpeg::ProbeMemo::shared().findStamped(path, stamp, *ffprobe);
}

// The probe of the file the route holds open (`stamp` from its fstat): remembered, or made now.
utils::Result<processorsFFmpeg::VideoFormatInfo> probeOf(const std::string& path,
                                                         const std::optional<processorsFFmpeg::FileStamp>& stamp) {
    if (stamp) {
        if (auto ffprobe = processorsFFmpeg::FFmpeg{}.IsFFprobeAvailable()) {
            if (auto known = processorsFFmpeg::ProbeMemo::shared().findStamped(path, *stamp, *ffprobe)) return *known;
        }
    }
    // the resident probe helper: no process start and no tool check on the way to the first frame
    return ImportProbe(path);
}

PlayWay playWayFrom(const processorsFFmpeg::VideoFormatInfo& probe) {
    PlayWay way;
    processorsFFmpeg::VideoInfo info;
    const auto cfg = core::GetConfig();
    info.SetSupportedVideoCodecs(cfg->play.playVideoFormats);
    info.SetSupportedAudioCodecs(cfg->play.playAudioFormats);
    way.compatible = info.IsWebCompatible(probe);
    if (const auto* video = probe.firstVideo()) {
        way.width = video->width;
        way.height = video->height;
        way.codec = video->codec_name;
    }
    way.duration = probe.durationSeconds();
    return way;
}

PlayWay playWayOf(const std::string& path, const std::optional<processorsFFmpeg::FileStamp>& stamp = std::nullopt) {
    auto probe = probeOf(path, stamp);
    if (!probe) {
        http::writeStdoutSoon("警告: 无法获取视频格式信息，将进行转码以确保兼容性: " + probe.error().text() + "\n");
        return PlayWay{};
    }
    return playWayFrom(*probe);
}

// The episode's source, opened once for the whole answer: its fstat tells the size, the
// modification time and the probe's memo key, and a file answer is sent from it.
struct OpenedSource {
    std::shared_ptr<http::OpenedFile> file;
    processorsFFmpeg::FileStamp stamp;
    bool regular = false;
};

std::optional<OpenedSource> openSource(const std::string& path) {
    // O_NONBLOCK: a FIFO named as a source must not hang the worker; regular files ignore it.
    http::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    OpenedSource source;
    source.stamp = processorsFFmpeg::FileStamp::of(st);
    source.regular = S_ISREG(st.st_mode);
    source.file = std::make_shared<http::OpenedFile>(
        http::OpenedFile{std::move(fd), static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec});
    return source;
}

// What the live transcode answers before its first byte, for HEAD: the status (206 with
// Content-Range when a Range start above 0 sets where it starts), without starting ffmpeg.
void transcodeHead(http::Context& c) {
    using processorsFFmpeg::Transcode;
    auto range = Transcode::parseRangeHeader(c.req.header("Range"));
    const auto startQuery = c.req.query("start");
    utils::Error err = range.error();
    if (!err && startQuery) err = Transcode::parseStartSeconds(*startQuery).error();
    if (err) return answerError(c, 500, "视频转码失败: " + err.text());
    const bool rangeForm = !startQuery && range->start > 0;
    c.res.streamHead(rangeForm ? Transcode::rangeFormHead(c.res, *range) : 200, "video/mp4");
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

    auto source = openSource(path);
    if (!source) {
        answerError(c, 404, "File not found");
        return {};
    }
    if (!source->regular) {
        // a folder (a comic, a picture set) is no video: the player is told so, not handed ffmpeg's failure
        const auto& err = errorMessage::Err_Resources_Play_Src_Error;
        response::FailWithCodeMsg(err.Code, err.Msg, c);
        c.res.status = 404;
        return {};
    }

    const PlayWay way = playWayOf(path, source->stamp);
    if (way.compatible) {
        playAsItIs(c, std::move(source->file), path);
    } else {
        http::writeStdoutSoon("######################### 转码流\n");
        source->file.reset();  // ffmpeg opens it by name
        VideoMP4Stream_TranscodePlay(c, path, way.width, way.height, way.codec);
    }
    return {};
}

bool Video::VideoMP4StreamWithoutWaiting(http::Context& c, const std::string& dramaSeriesId) const {
    const auto database = core::DB();
    if (!database) return false;
    auto src = models::ResourcesDramaSeriesModel::SrcWithoutWaiting(*database, dramaSeriesId);
    if (!src || src->empty()) return false;
    // open and fstat wait no more here than in any file server's event loop
    auto source = openSource(*src);
    if (!source || !source->regular) return false;
    auto probe = rememberedProbe(*src, source->stamp);
    if (!probe || !playWayFrom(*probe).compatible) return false;
    playAsItIs(c, std::move(source->file), *src);
    return true;
}

void Video::playAsItIs(http::Context& c, std::shared_ptr<http::OpenedFile> file, const std::string& path) const {
    http::writeStdoutSoon("######################### 原始流\n");
    VideoMP4Stream_Play(c, std::move(file), path);
}

void Video::VideoMP4Stream_Play(http::Context& c, std::shared_ptr<http::OpenedFile> file,
                                const std::string& path) const {
    auto& res = c.res;
    res.setHeader("Cache-Control", "no-cache, no-store, must-revalidate, max-age=0");
    res.setHeader("Pragma", "no-cache");
    res.setHeader("Expires", "0");
    res.setHeader("Accept-Ranges", "bytes");
    res.setHeader("Access-Control-Allow-Origin", "*");
    res.setHeader("Content-Type", "video/mp4");

    const std::string rangeHeader = c.req.header("Range");
    // A Range whose If-Range names an older file asks for the whole file as it is now.
    if (rangeHeader.empty() || !http::ifRangeHolds(c.req, res, file->mtime)) {
        // The whole file goes with its Content-Length, by sendfile: players that ask without a
        // Range first (GStreamer) learn the size from it, which they need to seek and to reach
        // an MP4 index at the end of the file.
        res.sendFile(path, std::move(file));
        return;
    }

    const auto fileSize = static_cast<std::int64_t>(file->size);
    const auto range = findByteRange(rangeHeader);
    if (!range) return answerError(c, 400, "Invalid range format");
    std::int64_t start = 0, end = 0;
    if (!parseInt64(range->first, start)) return answerError(c, 400, "Invalid start range");
    if (!range->last.empty()) {
        if (!parseInt64(range->last, end)) return answerError(c, 400, "Invalid end range");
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

    res.setHeader("Content-Range",
                  "bytes " + std::to_string(start) + "-" + std::to_string(end) + "/" + std::to_string(fileSize));
    res.setHeader("Content-Disposition", "inline");
    // the range's length is known: it goes with Content-Length, by sendfile from the file opened above
    res.sendFileRange(206, path, static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start + 1),
                      std::move(file));
}

void Video::VideoMP4Stream_TranscodePlay(http::Context& c, const std::string& path, std::int64_t width,
                                         std::int64_t height, const std::string& codec) const {
    if (c.req.headOnly()) return transcodeHead(c);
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
