#pragma once
#include "http/Context.h"

namespace controllers {

// Handler of the subtitle route (public).
class Subtitle {
public:
    static void VideoSubtitle(http::Context& c);  // GET /api/video/subtitle/:dramaSeriesId[?lang&format]
};

}  // namespace controllers
