#include "controllers/Subtitle.h"

#include "controllers/Common.h"
#include "processors/subtitles/SubtitleVideo.h"

namespace controllers {

void Subtitle::VideoSubtitle(http::Context& c) {
    // The service writes the answer itself; only a failed episode lookup comes back.
    (void)ResError(c, processors::VideoSubtitle{}.GetVideoSubtitle(c, c.req.param("dramaSeriesId")));
}

}  // namespace controllers
