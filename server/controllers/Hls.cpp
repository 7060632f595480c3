#include "controllers/Hls.h"

#include <cmath>

#include "controllers/Common.h"
#include "processors/ResourcesDramaSeries.h"
#include "processors/VideoHls.h"
#include "processorsFFmpeg/MediaWork.h"
#include "response/Response.h"

namespace controllers {

namespace {

// HEAD of a playlist or a segment: the episode is looked up as GET would, but neither the
// key-frame scan nor ffmpeg starts; the head tells the type without a length.
void answerHead(http::Context& c, std::string contentType) {
    if (ResError(c, processors::ResourcesDramaSeries{}.Info(c.req.param("dramaSeriesId")).error())) return;
    c.res.streamHead(200, std::move(contentType));
}

}  // namespace

void Hls::VideoM3u8(http::Context& c) {
    if (c.req.headOnly()) return answerHead(c, "application/x-mpegURL");
    auto playlist = processors::VideoHls{}.GetVideoM3u8(c.req.param("dramaSeriesId"), c.req.peerAddress,
                                                        [&c] { return !c.req.clientGone(); });
    if (playlist.error().is(processorsFFmpeg::mediaBusy())) return processorsFFmpeg::answerMediaBusy(c);
    if (ResError(c, playlist.error())) return;
    c.res.text(200, "application/x-mpegURL", std::move(*playlist));
}

void Hls::PlayVideoHLS(http::Context& c) {
    double start = 0, duration = 0;
    if (GetUrlParameter_Param(c, "start", start)) return;
    // playlists name segments ".../<duration>.ts"; older stored ones without the ending
    const std::string durationParam = c.req.param("duration");
    std::string_view durationText = durationParam;
    if (durationText.ends_with(".ts")) durationText.remove_suffix(3);
    if (auto err = getUrlParameter(durationText, duration)) return answerParameterError(c, err);
    // NaN, infinities, a negative start or an empty segment would reach ffmpeg as nonsense.
    if (!std::isfinite(start) || !std::isfinite(duration) || start < 0 || duration <= 0)
        return answerParameterError(c, utils::Error::plain("start must be >= 0 and duration > 0"));
    if (c.req.headOnly()) return answerHead(c, "video/MP2T");
    // the service answers a segment itself; only its failures come back here
    (void)ResError(c, processors::VideoHls{}.PlayVideoM3u8(c, c.req.param("dramaSeriesId"), start, duration));
}

}  // namespace controllers
