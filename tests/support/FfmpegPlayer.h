#pragma once
// ffmpeg as the player: reads an address over HTTP (a stream, byte ranges or an HLS playlist) to
// its end, as local players and TV-box players built on ffmpeg's network code do.
#include <string>

namespace testsupport {

struct FfmpegRead {
    long frames = -1;    // video frames read; -1 when ffmpeg reported none
    std::string errors;  // ffmpeg's error output (level "error", "warning" for a copy); empty when clean
    int status = -1;     // ffmpeg's exit status
};

// "ffmpeg -i <url> -map 0:v:0 [-c copy] -f null -": decodes the first video stream (or copies its
// packets, with `copy`) to the end, and gives the frame count and the errors.
FfmpegRead readWithFfmpeg(const std::string& url, bool copy = false);

// The seconds of sound ffmpeg decodes from the first audio stream of `url`, read to its end
// (samples counted, not time stamps); -1 when ffmpeg fails.
double soundSecondsWithFfmpeg(const std::string& url);

}  // namespace testsupport
