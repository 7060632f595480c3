#pragma once
// Handlers of the play routes: the MP4 stream of an episode, opening on the server machine and
// the play record.
#include "http/Context.h"

namespace controllers {

struct Play {
    static void PlayVideoMP4(http::Context& c);
    // The file answer of PlayVideoMP4 when it needs nothing that waits; false leaves it to PlayVideoMP4.
    static bool PlayVideoMP4WithoutWaiting(http::Context& c);
    // The envelope's data {"duration": seconds, "transcode": bool}: what a player needs to show
    // the whole time line of an episode the MP4 route transcodes, and to seek it by "start".
    static void VideoPlayInfo(http::Context& c);
    static void PlayOpenResource(http::Context& c);
    static void PlayOpenDramaSeries(http::Context& c);
    static void PlayOpenResourceFolder(http::Context& c);
    static void PlayUpdate(http::Context& c);
};

}  // namespace controllers
