/*
 * Serves the play routes by passing path and query ids to the video and play processors. The
 * streaming handler leaves the answer to its service, while the open and record handlers return
 * only an error, which the shared answer helper turns into the envelope.
 */
#include "controllers/Play.h"

#include "controllers/Common.h"
#include "processors/Play.h"
#include "processors/Video.h"
#include "response/Response.h"

namespace controllers {
namespace {

// The envelope of a finished open or play record: data true with msg "OK".
void answer(http::Context& c, const utils::Error& err) {
    // The error goes first: success is written only when ResError had nothing to report.
    if (ResError(c, err)) return;
    response::Ok(boost::json::value(true), "OK", c);
}

// Gives "" for a missing parameter, so dramaSeriesId is optional at this level and the service
// decides what an empty id means.
std::string queryValue(const http::Context& c, std::string_view name) { return c.req.query(name).value_or(""); }

}  // namespace

void Play::PlayVideoMP4(http::Context& c) {
    // the service answers the stream itself; only its failures come back here
    (void)ResError(c, processors::Video{}.VideoMP4Stream(c, c.req.param("dramaSeriesId")));
}

bool Play::PlayVideoMP4WithoutWaiting(http::Context& c) {
    // The result goes back to the caller unchanged, since false is no failure here and must not
    // produce an answer.
    return processors::Video{}.VideoMP4StreamWithoutWaiting(c, c.req.param("dramaSeriesId"));
}

void Play::VideoPlayInfo(http::Context& c) {
    auto info = processors::Video{}.PlayInfo(c.req.param("dramaSeriesId"));
    if (ResError(c, info.error())) return;
    response::Ok(*info, "OK", c);
}

void Play::PlayOpenResource(http::Context& c) {
    answer(c, processors::Play{}.PlayOpenResource(c.req.param("resourceId"), queryValue(c, "dramaSeriesId")));
}

void Play::PlayOpenDramaSeries(http::Context& c) {
    answer(c, processors::Play{}.PlayOpenDramaSeries(c.req.param("dramaSeriesId")));
}

void Play::PlayOpenResourceFolder(http::Context& c) {
    answer(c, processors::Play{}.PlayOpenResourceFolder(c.req.param("resourceId")));
}

void Play::PlayUpdate(http::Context& c) {
    answer(c, processors::Play{}.PlayUpdate(c.req.param("resourceId"), queryValue(c, "dramaSeriesId")));
}

}  // namespace controllers
