/*
 * Turns ffprobe's text into an HLS playlist with functions that keep no state between calls.
 * Key-frame times from the scan go through keyframesFusion into a plan, Fragments cuts the plan
 * into segments, TargetDuration takes both, and PlaylistText prints the result. Fragments and
 * TargetDuration need the same overlap, since one adds it and the other takes it off. SourceLine
 * and PlaylistOutdated form a second pair that depends on one text format, because the check
 * rebuilds the line and compares it whole.
 */
#include "processorsFFmpeg/HlsPlaylist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace processorsFFmpeg {

namespace {

// Both sides of a dot need digits, so "5.", ".5", "1.2.3", "-0.04" and "N/A" all fail and strtod
// later sees only non-negative numbers.
bool isPlainDecimal(std::string_view s) {
    const auto dot = s.find('.');
    auto digits = [](std::string_view d) {
        return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dot == std::string_view::npos ? digits(s) : digits(s.substr(0, dot)) && digits(s.substr(dot + 1));
}

std::string_view trim(std::string_view s) {
    const char* ws = " \t\r\n";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

std::string format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::string_view withoutPrefix(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix ? s.substr(prefix.size()) : s;
}

// Calls `use(key, value)` for each "key=value" field of a comma-separated line (values trimmed).
template <class Use>
void forEachField(std::string_view fields, Use use) {
    while (!fields.empty()) {
        const auto comma = fields.find(',');
        const std::string_view field = fields.substr(0, comma);
        // A trailing comma leaves nothing behind it, so it ends the loop without an empty field.
        fields = comma == std::string_view::npos ? std::string_view{} : fields.substr(comma + 1);
        const auto eq = field.find('=');
        if (eq != std::string_view::npos) use(field.substr(0, eq), trim(field.substr(eq + 1)));
    }
}

// "format,start_time=1.400000,duration=N/A"
void readContainer(std::string_view fields, KeyframeScan& scan) {
    scan.hasContainer = true;
    forEachField(fields, [&](std::string_view key, std::string_view value) {
        std::string* into = key == "duration" ? &scan.duration : key == "start_time" ? &scan.startTime : nullptr;
        if (into) *into = value == "N/A" ? "" : std::string(value);
    });
}

struct PacketLine {
    std::string_view time;   // the presentation time, else the decoding time
    std::string_view flags;  // empty when the line has none
};

// "2.000000,K_" (time and flags, or a frame's time with trailing commas), or with keys:
// "pts_time=N/A,dts_time=1.960000,flags=K_". In AVI with B-frames the packets carry no
// presentation time, key frames included; their decoding time places them as ffmpeg's seek does.
PacketLine readPacket(std::string_view line) {
    PacketLine packet;
    // The first field alone decides the form: without '=' the line is read by position, otherwise
    // by key in whatever order the fields come.
    if (line.substr(0, line.find(',')).find('=') == std::string_view::npos) {
        const auto comma = line.find(',');
        packet.time = trim(line.substr(0, comma));
        if (comma != std::string_view::npos) packet.flags = trim(line.substr(comma + 1));
        return packet;
    }
    std::string_view pts, dts;
    forEachField(line, [&](std::string_view key, std::string_view value) {
        if (key == "pts_time") pts = value;
        else if (key == "dts_time") dts = value;
        else if (key == "flags") packet.flags = value;
    });
    // Any pts that is not a plain decimal gives way to dts, a negative or missing one as well as
    // N/A.
    packet.time = isPlainDecimal(pts) ? pts : dts;
    return packet;
}

}  // namespace

KeyframeScan ParseKeyframeScan(std::string_view probeOutput) {
    KeyframeScan scan;
    std::vector<double> frames;
    std::string_view rest = trim(probeOutput);
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        std::string_view line = trim(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        // Tested before readPacket, which would take "format" as the time and lose the container's
        // values.
        if (line.substr(0, 7) == "format,") {
            readContainer(line.substr(7), scan);
            continue;
        }
        const PacketLine packet = readPacket(withoutPrefix(line, "packet,"));
        if (!isPlainDecimal(packet.time)) continue;
        const double t = std::strtod(std::string(packet.time).c_str(), nullptr);
        frames.push_back(t);
        // Output without flags is taken to list key frames only, so an empty flags field keeps the
        // time.
        if (!packet.flags.empty() && packet.flags.find('K') == std::string_view::npos) continue;
        scan.keyframes.push_back(t);
    }
    // Packets come in decoding order; segments need the key frames in time order, each once.
    std::sort(scan.keyframes.begin(), scan.keyframes.end());
    scan.keyframes.erase(std::unique(scan.keyframes.begin(), scan.keyframes.end()), scan.keyframes.end());
    std::sort(frames.begin(), frames.end());
    if (!frames.empty()) scan.lastFrame = frames.back();
    // Zero gaps are passed over, so a repeated time cannot make the frame duration 0: times 0,
    // 0.04, 0.04 and 0.08 give 0.04.
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const double gap = frames[i] - frames[i - 1];
        if (gap > 0 && (scan.frameDuration == 0 || gap < scan.frameDuration)) scan.frameDuration = gap;
    }
    return scan;
}

KeyframePlan keyframesFusion(std::vector<double> keyframes) {
    KeyframePlan plan;
    if (keyframes.empty()) keyframes.push_back(0);
    plan.maxGap = 10;
    if (keyframes.size() >= 2) {
        // Cleared first, or the fallback of 10 would win over smaller real gaps: key frames 0, 4
        // and 6 give 4.
        plan.maxGap = 0;
        for (std::size_t i = 1; i < keyframes.size(); ++i) plan.maxGap = std::max(plan.maxGap, keyframes[i] - keyframes[i - 1]);
    }
    plan.keyframes = std::move(keyframes);
    return plan;
}

std::vector<fragment> Fragments(const KeyframePlan& plan, double videoDuration, double overlap,
                                double minDuration) {
    // Milliseconds are also what PlaylistText prints, so the addresses carry the same values the
    // cutting used.
    const auto toMs = [](double seconds) { return std::round(seconds * 1000) / 1000; };
    minDuration = std::max(minDuration, 0.001);
    const double end = toMs(videoDuration);
    std::vector<double> starts;
    for (double k : plan.keyframes) {
        const double start = toMs(k);
        // With minDuration 6, key frames 0, 2, 4, 6, 9, 13 and a duration of 14, the starts become
        // 0, 6 and 13; the loop below drops 13, as only 1 s is left, giving segments of 6 s and 8
        // s.
        if (!starts.empty() && start - starts.back() < minDuration) continue;  // joins the one before
        starts.push_back(start);
    }
    // A last key frame at the very end (or past it) would give an empty last segment.
    while (starts.size() > 1 && end - starts.back() < minDuration) starts.pop_back();
    std::vector<fragment> out;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        // The first start stays even when the duration is 0 or lies before it; the last segment
        // then lasts minDuration instead of nothing or a negative time.
        const double next = i + 1 < starts.size() ? starts[i + 1] : std::max(end, starts[i] + minDuration);
        // Overlap lengthens a segment without moving any start, so each one reaches into the next.
        out.push_back({toMs(next - starts[i] + overlap), starts[i]});
    }
    return out;
}

double TargetDuration(const KeyframePlan& plan, const std::vector<fragment>& segments, double overlap) {
    double longest = plan.maxGap;
    // Joined intervals can outlast the largest gap: key frames 0, 2, 4, 6, 9 and 13 have a gap of
    // 4, but an 8 s segment makes the target 9 with the added second.
    for (const auto& f : segments) longest = std::max(longest, f.Duration - overlap);
    return longest + plan.added;
}

std::string PlaylistText(const std::string& dramaSeriesId, double targetDuration, const std::vector<fragment>& segments) {
    std::string out = "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    out += format("#EXT-X-TARGETDURATION:%.0f\n", targetDuration);
    for (const auto& f : segments) {
        out += format("#EXTINF:%.3f,\n", f.Duration);
        out += "/api/hls_video/" + dramaSeriesId + format("/%.3f", f.Start) + format("/%.3f.ts\n", f.Duration);
    }
    out += "#EXT-X-ENDLIST\n";
    return out;
}

namespace {
constexpr std::string_view kSourceTag = "#TROVIX-SOURCE:";
}  // namespace

std::string SourceLine(const FileStamp& video) {
    return std::string(kSourceTag) + "size=" + std::to_string(video.size) + ",mtime=" + std::to_string(video.mtimeNs) + "\n";
}

bool PlaylistOutdated(std::string_view playlist, std::int64_t playlistMtimeNs, const std::optional<FileStamp>& video) {
    if (!video) return false;
    // The leading line feed lets the tag match only at the start of a line.
    const auto at = playlist.find(std::string("\n") + std::string(kSourceTag));
    if (at == std::string_view::npos) return playlistMtimeNs < video->mtimeNs;
    const auto begin = at + 1, end = playlist.find('\n', begin);
    // The cut keeps the line feed because SourceLine ends with one; a line broken off before it
    // counts as outdated. Comparing for equality also catches a video replaced by an older or
    // smaller file.
    return playlist.substr(begin, end == std::string_view::npos ? end : end - begin + 1) != SourceLine(*video);
}

}  // namespace processorsFFmpeg
