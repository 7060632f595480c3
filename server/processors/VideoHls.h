#pragma once
// The HLS services of an episode: its playlist, built once beside the video, and one segment.
#include <functional>
#include <string>

#include "http/Context.h"
#include "utils/Error.h"

namespace processors {

class VideoHls {
public:
    // The playlist's bytes: read from <src>.m3u8, or built there when it is missing or made from
    // an older state of the video (processorsFFmpeg::PlaylistOutdated). Two requests
    // that find it missing at the same time build it once; a build ends when `wanted` gives false
    // (its client went away). The build's key-frame scan is media work: it runs under a turn of
    // `peer` (processorsFFmpeg::mediaBusy() when none comes in time).
    utils::Result<std::string> GetVideoM3u8(const std::string& dramaSeriesId, const std::string& peer,
                                            const std::function<bool()>& wanted = {}) const;
    // Streams the segment [start, start + duration) of the episode's video into the answer.
    // start must be >= 0 and duration > 0 (finite); otherwise code 5. Failures before the stream
    // starts are given back with nothing answered.
    utils::Error PlayVideoM3u8(http::Context& c, const std::string& dramaSeriesId, double start, double duration) const;
};

}  // namespace processors
