#include "controllers/Hls.h"

#include <cmath>

#include "controllers/Common.h"
#include "processors/VideoHls.h"
#include "response/Response.h"

namespace controllers {

void Hls::VideoM3u8(http::Context& c) {
    auto playlist = processors::VideoHls{}.GetVideoM3u8(c.req.param("dramaSeriesId"));
    if (ResError(c, playlist.error())) return;
    c.res.text(200, "application/x-mpegURL", std::move(*playlist));
}

void Hls::PlayVideoHLS(http::Context& c) {
    double start = 0, duration = 0;
    if (GetUrlParameter_Param(c, "start", start)) return;
    if (GetUrlParameter_Param(c, "duration", duration)) return;
    // NaN, infinities, a negative start or an empty segment would reach ffmpeg as nonsense.
    if (!std::isfinite(start) || !std::isfinite(duration) || start < 0 || duration <= 0)
        return answerParameterError(c, utils::Error::plain("start must be >= 0 and duration > 0"));
    ResError(c, processors::VideoHls{}.PlayVideoM3u8(c, c.req.param("dramaSeriesId"), start, duration));
}

}  // namespace controllers
