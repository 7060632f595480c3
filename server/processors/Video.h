#pragma once
// The MP4 route's answer: the episode's file as it is, in byte ranges, when a browser plays its
// codecs, or else a live transcode to fragmented MP4.
#include <cstdint>
#include <memory>
#include <string>

#include <boost/describe/class.hpp>

#include "http/Context.h"
#include "utils/Error.h"

namespace processors {

// How the MP4 route plays an episode: its duration in seconds (0 when unknown) and whether the
// route transcodes it (then a player seeks with the route's "start" query value).
struct VideoPlayInfo {
    double duration = 0;
    bool transcode = false;
};
BOOST_DESCRIBE_STRUCT(VideoPlayInfo, (), (duration, transcode))

class Video {
public:
    // The facts of the episode's video as the MP4 route would play it now. Errors: the episode
    // lookup's, and "File not found".
    utils::Result<VideoPlayInfo> PlayInfo(const std::string& dramaSeriesId) const;
    // Answers everything itself except a failed episode lookup, which is given back unanswered.
    utils::Error VideoMP4Stream(http::Context& c, const std::string& dramaSeriesId) const;
    // The answer of an episode whose file plays as it is, when everything it needs is at hand
    // without waiting: the episode read without waiting, the file opened, its probe remembered.
    // False, with nothing answered, otherwise.
    bool VideoMP4StreamWithoutWaiting(http::Context& c, const std::string& dramaSeriesId) const;
    // The byte-range answer of the source `path`, held open in `file`.
    void VideoMP4Stream_Play(http::Context& c, std::shared_ptr<http::OpenedFile> file, const std::string& path) const;
    // `width`, `height` and `codec` are the source's video, as far as the probe told them.
    void VideoMP4Stream_TranscodePlay(http::Context& c, const std::string& path, std::int64_t width = 0,
                                      std::int64_t height = 0, const std::string& codec = "") const;

private:
    void playAsItIs(http::Context& c, std::shared_ptr<http::OpenedFile> file, const std::string& path) const;
};

}  // namespace processors
