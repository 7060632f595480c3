#include "support/GstPlayer.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/Process.h"

namespace testsupport {

namespace {

bool contains(const std::string& line, const char* text) { return line.find(text) != std::string::npos; }

}  // namespace

GstPlay playWithGstreamer(const std::string& uri, const std::string& demuxer) {
    GstPlay play;
    char folder[] = "/tmp/trovix-gst-XXXXXX";
    if (!::mkdtemp(folder)) {
        play.errors = "mkdtemp failed";
        return play;
    }
    const std::filesystem::path video = std::filesystem::path(folder) / "video", audio = std::filesystem::path(folder) / "audio";
    std::vector<std::string> args;
    if (!demuxer.empty()) args.push_back("GST_PLUGIN_FEATURE_RANK=" + demuxer + ":MAX");
    // Each frame as 4x4 grey bytes, the sound as 16-bit samples at 8 kHz, one channel. The sinks
    // take their buffers in time, as a player shows them (hlsdemux2 may stop fetching before the
    // last segment for sinks that do not), and never drop one that comes late.
    args.insert(args.end(), {"gst-launch-1.0", "playbin", "uri=" + uri,
                             "video-sink=videoscale ! video/x-raw,width=4,height=4 ! videoconvert ! "
                             "video/x-raw,format=GRAY8 ! filesink sync=true location=" + video.string(),
                             "audio-sink=audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=8000 ! "
                             "filesink sync=true location=" + audio.string()});
    platform::RunLimits limits;
    limits.timeout = std::chrono::minutes(3);
    auto run = platform::run({"env", args, nullptr}, limits);
    std::error_code ec;
    if (const auto bytes = std::filesystem::file_size(video, ec); !ec) play.videoFrames = static_cast<long>(bytes / 16);
    if (const auto bytes = std::filesystem::file_size(audio, ec); !ec) play.audioSeconds = bytes / 2 / 8000.0;
    std::filesystem::remove_all(folder, ec);
    if (!run) {
        play.errors = run.error().text();
        return play;
    }
    play.status = run->exitStatus;
    std::istringstream lines(run->out + "\n" + run->err);
    for (std::string line; std::getline(lines, line);) {
        if (contains(line, "Got EOS from element")) play.ended = true;
        else if (line.rfind("ERROR", 0) == 0) play.errors += line + "\n";
    }
    return play;
}

GstDiscovery discoverWithGstreamer(const std::string& uri) {
    GstDiscovery found;
    // The discoverer gives up after 10 s of its own by default, which a loaded machine (or a
    // sanitized server) can take to answer its reads: give it a deadline such a machine keeps.
    platform::RunLimits limits;
    limits.timeout = std::chrono::minutes(3);
    auto run = platform::run({"gst-discoverer-1.0", {"--timeout=150", uri}, nullptr}, limits);
    if (!run) {
        found.output = run.error().text();
        return found;
    }
    found.output = run->out + run->err;
    std::istringstream lines(run->out);
    for (std::string line; std::getline(lines, line);) {
        // "  Duration: 0:00:04.017000000", "  Seekable: yes"
        int h = 0, m = 0;
        double sec = 0;
        if (std::sscanf(line.c_str(), " Duration: %d:%d:%lf", &h, &m, &sec) == 3) found.durationSeconds = h * 3600 + m * 60 + sec;
        if (line == "  Seekable: yes") found.seekable = true;
    }
    return found;
}

}  // namespace testsupport
