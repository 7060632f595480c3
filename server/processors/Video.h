#pragma once
// The MP4 route's answer: the episode's file as it is, in byte ranges, when a browser plays its
// codecs, or else a live transcode to fragmented MP4.
#include <cstdint>
#include <string>

#include "http/Context.h"
#include "utils/Error.h"

namespace processors {

// Byte-range sizes by file size: the length an open range ("bytes=N-") covers is 2 x chunk + 1.
std::int64_t rangeChunkFor(std::int64_t fileSize);

class Video {
public:
    // Answers everything itself except a failed episode lookup, which is given back unanswered.
    utils::Error VideoMP4Stream(http::Context& c, const std::string& dramaSeriesId) const;
    void VideoMP4Stream_Play(http::Context& c, std::int64_t fileSize, const std::string& path) const;
    void VideoMP4Stream_TranscodePlay(http::Context& c, const std::string& path, std::int64_t width = 0,
                                      std::int64_t height = 0) const;
};

}  // namespace processors
