#pragma once
// The HLS playlist of a video: segments cut at its key frames, written as a VOD playlist whose
// segment addresses are /api/hls_video/<episode>/<start>/<duration>.ts (players such as ffmpeg
// accept only segment names with a media extension).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "processorsFFmpeg/FileStamp.h"

namespace processorsFFmpeg {

// One segment, in seconds.
struct fragment {
    double Duration = 0;
    double Start = 0;
};

struct KeyframePlan {
    std::vector<double> keyframes;  // segment starts
    double maxGap = 0;              // largest distance between neighbouring key frames
    double added = 1;               // added to the target duration
};

struct KeyframeScan {
    std::vector<double> keyframes;  // ascending, each time once
    double frameDuration = 0;       // the shortest distance between two frames; 0 when unknown
    double lastFrame = 0;           // the time of the latest frame
    // The container's line ("format,start_time=…,duration=…"), when the output has one: its
    // values as ffprobe prints them, "" for N/A.
    bool hasContainer = false;
    std::string duration;
    std::string startTime;
};

// Key-frame times from ffprobe's csv output of packets ("pts_time,flags", key frames flagged
// "K") or frames ("pts_time" with trailing commas): each line is cut at its first comma and kept
// when it is a plain decimal number ("^\d+(\.\d+)?$") and, with a flags field, the flags hold K.
// Every timed line counts for the frame duration. Lines with their section and keys
// ("packet,pts_time=2.000000,flags=K_") read the same; a "format," line gives the container's
// duration and start.
KeyframeScan ParseKeyframeScan(std::string_view probeOutput);

// No key frame: [0] with gap 10; one: unchanged with gap 10; more: the largest neighbour gap.
KeyframePlan keyframesFusion(std::vector<double> keyframes);

// Segments cut at key frames: each starts at a key frame and joins the key-frame intervals after
// it until it lasts at least `minDuration` (at least a millisecond); key frames that far apart or
// more give one segment each. A last part shorter than `minDuration` joins the segment before it.
// Starts and ends are rounded to milliseconds (halves away from zero) before the durations are
// taken, so the durations add up to the video's duration. `overlap` seconds are added to every
// duration.
std::vector<fragment> Fragments(const KeyframePlan& plan, double videoDuration, double overlap,
                                double minDuration = 0.001);

// The playlist's target duration: the longest segment without its overlap (at least the
// largest key-frame gap) plus the plan's added second, so that no segment's duration, rounded,
// exceeds it, also when key-frame intervals were joined.
double TargetDuration(const KeyframePlan& plan, const std::vector<fragment>& segments, double overlap);

// The playlist text.
std::string PlaylistText(const std::string& dramaSeriesId, double targetDuration, const std::vector<fragment>& segments);

// The line by which a built playlist names the state of the video it was made from, an HLS
// comment that players skip: "#TROVIX-SOURCE:size=<bytes>,mtime=<nanoseconds>" and a line feed.
std::string SourceLine(const FileStamp& video);

// Whether a stored playlist was made from an older state of its video (a recording filed while
// it was still written has grown since): its source line names another size or modification
// time; a playlist without that line is outdated when its file (modified `playlistMtimeNs`) is
// older than the video. Never outdated when the video cannot be read.
bool PlaylistOutdated(std::string_view playlist, std::int64_t playlistMtimeNs, const std::optional<FileStamp>& video);

}  // namespace processorsFFmpeg
