#pragma once
#include "http/Context.h"

namespace controllers {

// Handlers of the HLS routes (public).
class Hls {
public:
    static void VideoM3u8(http::Context& c);     // GET /api/video/m3u8/:dramaSeriesId/v.m3u8
    static void PlayVideoHLS(http::Context& c);  // GET /api/hls_video/:dramaSeriesId/:start/:duration
};

}  // namespace controllers
