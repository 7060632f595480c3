/*
 * Answers a subtitle request by resolving the episode id to its video, finding a subtitle beside
 * it and sending that file either as stored or rewritten as WebVTT. Conversion chooses a reader by
 * the lower-cased extension; each reader gives the same kind of document, which one writer turns
 * into text. When conversion fails, the request still succeeds with the stored file as plain text.
 */
#include "processors/subtitles/SubtitleVideo.h"

#include <cctype>

#include "core/Config.h"
#include "processors/ResourcesDramaSeries.h"
#include "processors/subtitles/SubtitleCandidates.h"
#include "processors/subtitles/SubtitleReaders.h"
#include "processors/subtitles/SubtitleTeletext.h"
#include "response/OpenedFile.h"
#include "response/Response.h"
#include "utils/RegularFile.h"

namespace processors {

namespace {

constexpr const char* kVttType = "text/vtt; charset=utf-8";

// Gives the extension with its dot and in its original case: "/v/ep1.zh.srt" gives ".srt". A dot
// before the last separator belongs to a folder, so "/v.1/ep1" gives an empty string.
std::string extensionOf(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Read as a candidate is found: a regular file inside the video's folder, never blocking, bounded.
utils::Result<std::string> readWhole(const std::string& path) {
    auto bytes = utils::readRegularFile(path, subtitle::kMaxSubtitleBytes);
    if (!bytes) return utils::Error::plain("failed to read subtitle file: " + bytes.error().text());
    return bytes;
}

void sendStored(http::Context& c, const std::string& path, const char* contentType) {
    // Opened before any header is set, so a failure can still become a JSON 404.
    const int fd = utils::openRegularFile(path);
    if (fd < 0) return response::JSON(404, {{"error", "Subtitle file not found"}}, c);  // gone meanwhile
    c.res.setHeader("Content-Type", contentType);
    response::SendOpenedFile(c, fd);
}

}  // namespace

utils::Result<std::string> VideoSubtitle::ConvertToVtt(const std::string& subtitlePath) {
    std::string ext = extensionOf(subtitlePath);
    // The cast is needed because tolower is undefined for negative values, which bytes of a
    // non-ASCII name can be where char is signed.
    for (char& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    utils::Result<subtitle::Document> doc = subtitle::Document{};
    if (ext == ".ts") {  // teletext inside a transport stream: decoded by ffmpeg, never read whole
        doc = subtitle::ReadTeletext(subtitlePath);
    } else {
        auto bytes = readWhole(subtitlePath);
        if (!bytes) return bytes.error();
        // short texts in a legacy charset: the installation's language tells which to try first
        const auto hint = core::GetConfig()->general.language == "zhCn" ? utils::CharsetHint::Chinese
                                                                        : utils::CharsetHint::Western;
        doc = subtitle::ReadByExtension(ext, *bytes, hint);
    }
    if (!doc) return utils::Error::plain("failed to open subtitle file: " + doc.error().text());
    // A file that parses but holds no cue counts as a failure, which makes GetVideoSubtitle send
    // it as stored rather than as an empty WebVTT document.
    if (doc->cues.empty()) return utils::Error::plain("no subtitles to write");
    return subtitle::WriteWebVtt(*doc);
}

utils::Error VideoSubtitle::GetVideoSubtitle(http::Context& c, const std::string& dramaSeriesId) const {
    auto src = ResourcesDramaSeries{}.GetSrc(dramaSeriesId);
    // The only exit that leaves the response untouched; from here on each path writes an answer
    // and returns an empty error.
    if (!src) return src.error();
    auto found = subtitle::FindLocalizedSubtitleFile(*src, c.req.query("lang").value_or(""),
                                                     c.req.query("format").value_or(""));
    if (!found) {
        response::JSON(404, {{"error", "Subtitle file not found"}}, c);
        return {};
    }
    // Only the exact ".vtt" goes out as stored; "a.VTT" is read and written again.
    if (extensionOf(*found) == ".vtt") {
        sendStored(c, *found, kVttType);
        return {};
    }
    auto vtt = ConvertToVtt(*found);
    if (!vtt) {
        // The conversion error is dropped here, and the file is opened anew, so this can still end
        // in a 404.
        sendStored(c, *found, "text/plain; charset=utf-8");
        return {};
    }
    c.res.text(200, kVttType, std::move(*vtt));
    return {};
}

}  // namespace processors
