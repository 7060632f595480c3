#pragma once
// GStreamer as the player: what the players of GNOME desktops (and others built on GStreamer)
// make of an address, through the real gst-launch-1.0 and gst-discoverer-1.0 tools.
#include <string>

namespace testsupport {

struct GstPlay {
    long videoFrames = 0;     // decoded video frames that reached the video sink
    double audioSeconds = 0;  // decoded sound that reached the audio sink
    bool ended = false;       // the pipeline reached its end of stream
    int status = -1;          // gst-launch's exit status
    std::string errors;       // its ERROR lines; empty when clean
};

// "gst-launch-1.0 playbin uri=<uri>" with sinks that write each frame shrunk to a few bytes (and
// the sound as 8 kHz mono) to files, in time: plays the address to its end, as long as it
// lasts, and counts what played. `demuxer` (e.g. "hlsdemux2"), when given, is ranked above its rivals, so
// that this one reads the address.
GstPlay playWithGstreamer(const std::string& uri, const std::string& demuxer = "");

struct GstDiscovery {
    double durationSeconds = 0;  // 0 when none was reported
    bool seekable = false;
    std::string output;          // the whole report, for messages
};

// "gst-discoverer-1.0 <uri>": what a player learns of the address before it plays it.
GstDiscovery discoverWithGstreamer(const std::string& uri);

}  // namespace testsupport
