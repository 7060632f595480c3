#pragma once
// An episode's subtitle as WebVTT, the only subtitle format browsers read.
#include <string>

#include "http/Context.h"
#include "utils/Error.h"

namespace processors {

class VideoSubtitle {
public:
    // Answers the subtitle beside the episode's video (query values "lang" and "format" choose
    // the candidates): a file named exactly *.vtt as stored, any other converted to WebVTT, one
    // that cannot be read or holds no cue as stored text/plain, none at all 404
    // {"error":"Subtitle file not found"}. Gives an error, having written nothing, only when the
    // episode lookup fails.
    utils::Error GetVideoSubtitle(http::Context& c, const std::string& dramaSeriesId) const;

    // The subtitle file converted to a WebVTT document; "no subtitles to write" without cues.
    static utils::Result<std::string> ConvertToVtt(const std::string& subtitlePath);
};

}  // namespace processors
