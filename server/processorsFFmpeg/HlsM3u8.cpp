#include "processorsFFmpeg/HlsM3u8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "processorsFFmpeg/AudioLayout.h"
#include "processorsFFmpeg/FFmpeg.h"
#include "processorsFFmpeg/FileStamp.h"
#include "processorsFFmpeg/HlsPlaylist.h"
#include "processorsFFmpeg/Transcode.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "processorsFFmpeg/VideoInfo.h"

namespace processorsFFmpeg {

namespace {

// Seconds added to every segment; 0 keeps neighbouring segments from overlapping, which a
// player would otherwise play twice (see segmentArguments).
constexpr double kSegmentOverlap = 0;
// Each segment is an ffmpeg run of its own, whose start-up can cost more than encoding the
// segment: key-frame intervals join until a segment lasts this long, so that segments are made
// faster than they play even when key frames come twice a second; key frames a little under 2 s
// apart (Xvid's 48 frames) keep a segment each. It also
// keeps slivers away (a key frame right after another, or one at the very end), which ffmpeg
// cannot always seek to in a transport stream.
constexpr double kShortestSegment = 1.5;

std::string sixDecimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

struct Timeline {
    double duration = 0;
    double start = 0;  // the first time stamp: key-frame times count from it, as "-ss" does
};

// The container's duration and first time stamp, from their texts as ffprobe prints them.
utils::Result<Timeline> timelineOf(const std::string& duration, const std::string& startTime) {
    if (duration.empty()) return utils::Error::plain("无法获取视频时长信息");
    char* end = nullptr;
    const double d = std::strtod(duration.c_str(), &end);
    if (end == duration.c_str() || *end != '\0') return utils::Error::plain("解析视频时长失败: invalid syntax " + duration);
    const double start = std::strtod(startTime.c_str(), nullptr);
    return Timeline{d, std::isfinite(start) && start > 0 ? start : 0};
}

// The scan's own container line, else (an ffprobe that prints none) the video's stream probe.
utils::Result<Timeline> videoTimeline(const KeyframeScan& scan, const std::string& videoSrc) {
    if (scan.hasContainer) return timelineOf(scan.duration, scan.startTime);
    auto info = VideoInfo{}.GetVideoFormatInfo(videoSrc);
    if (!info) return utils::Error::plain("获取视频元数据失败: " + info.error().text());
    return timelineOf(info->format.duration, info->format.start_time);
}

std::atomic<std::chrono::milliseconds::rep> keyframeScanStallMs{60'000};

// The bytes process `pid` has read so far (its "rchar", pipes included); -1 when unknown.
long long bytesReadBy(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// Runs `command` to the end of its output, which it gives, as long as `wanted` holds and the
// command makes progress: its output keeps coming or it keeps reading (a scan of a slow source
// writes its output in blocks far apart). A watcher cancels the command otherwise.
utils::Result<platform::RunOutput> runWhileProgressing(platform::Command command, const std::function<bool()>& wanted) {
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds stall(keyframeScanStallMs.load());
    auto context = std::make_shared<platform::CancelToken>();
    command.context = context;
    auto child = platform::Child::start(command);
    if (!child) return child.error();
    platform::ChildReader reader(std::move(*child));

    std::atomic<Clock::rep> lastProgress{Clock::now().time_since_epoch().count()};
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::string stopped;  // why the watcher ended the run
    std::thread watcher([&, pid = reader.child().pid()] {
        long long read = bytesReadBy(pid);
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(200), [&] { return done; })) {
            if (const long long nowRead = bytesReadBy(pid); nowRead != read) {
                read = nowRead;
                lastProgress = Clock::now().time_since_epoch().count();
            }
            const auto quiet = Clock::now() - Clock::time_point(Clock::duration(lastProgress.load()));
            if (wanted && !wanted()) stopped = "the client went away";
            else if (quiet >= stall) stopped = "no progress for " + std::to_string(stall.count() / 1000.0) + " s";
            if (stopped.empty()) continue;
            context->cancel();
            return;
        }
    });
    platform::RunOutput out;
    char buf[64 * 1024];
    while (const std::size_t n = reader.read(buf, sizeof buf)) {
        out.out.append(buf, n);
        lastProgress = Clock::now().time_since_epoch().count();
    }
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watcher.join();
    if (!stopped.empty()) return utils::Error::plain(stopped);
    auto status = reader.child().wait(std::chrono::seconds(10));
    if (!status) return utils::Error::plain("no end after its output ended");
    out.waitStatus = *status;
    out.exitStatus = WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    out.err = reader.stderrTail();
    return out;
}

// Writes `text` beside `path` and renames it into place; the temporary file is removed on
// any failure.
utils::Error writeAtomically(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return utils::Error::plain("open " + tmp + ": " + std::strerror(errno));
    auto fail = [&](const char* what) {
        const std::string err = std::string(what) + " " + tmp + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    };
    if (::fchmod(fd, 0644) != 0) return fail("chmod");
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("write");
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        const std::string err = "close " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string err = "rename " + tmp + ": " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return utils::Error::plain(err);
    }
    return {};
}

}  // namespace

std::vector<std::string> M3U8::keyframeProbeArguments(const std::string& input) {
    // Packets flagged K are the key frames; reading packets needs no decoding at all. A packet
    // without a presentation time (AVI with B-frames) is placed by its decoding time. The
    // container's duration and start come from the same run, on the line after the packets.
    // Through "-o" ffprobe writes in blocks of 32 KiB; on its standard output it writes each
    // packet's line on its own, a pipe write per packet.
    return {"-v", "error", "-select_streams", "v:0", "-show_entries",
            "packet=pts_time,dts_time,flags:format=start_time,duration", "-of", "csv=print_section=1:nokey=0",
            "-o", "pipe:1", input};
}

std::vector<std::string> M3U8::segmentArguments(const std::string& input, double start, double duration,
                                                std::int64_t width, std::int64_t height) {
    // The output keeps the source's time line (-output_ts_offset), so consecutive segments join
    // without a jump back to zero at every boundary.
    // The first segment is read from the beginning without a seek: "-ss 0" into an H.264 AVI
    // with B-frames gives none of the frames before its second key frame.
    std::vector<std::string> args;
    if (start > 0) args.insert(args.end(), {"-ss", sixDecimals(start)});
    args.insert(args.end(), {"-i", input, "-t", sixDecimals(duration), "-c:v", "libx264"});
    const auto h264 = Transcode::browserH264Arguments(width, height);
    args.insert(args.end(), h264.begin(), h264.end());
    // Segments join as one stream for a player: the AAC encoder's priming (1024 samples, which
    // would start each segment's sound before the last one's ended) is moved behind the start,
    // and each stream's first packet is marked as a discontinuity of the transport stream's
    // continuity counters, which every segment starts anew. The sound gets a layout every
    // player reads.
    args.insert(args.end(), {"-c:a", "aac", "-af", playableAudioLayoutFilter() + ",asetpts=PTS+1024/SR/TB", "-f", "mpegts",
                             "-mpegts_flags", "+initial_discontinuity", "-output_ts_offset", sixDecimals(start),
                             "-preset", "ultrafast", "-crf", "23", "-b:a", "128k", "-b:v", "2000k", "-b:a", "128k",
                             "-threads", "0", "pipe:1"});
    return args;
}

void M3U8::SetKeyframeScanStallLimit(std::chrono::milliseconds limit) { keyframeScanStallMs = limit.count(); }

utils::Result<std::string> M3U8::CreateM3u8File(const std::string& dramaSeriesId, const std::string& videoSrc,
                                                const std::string& m3u8Path, const std::function<bool()>& wanted) const {
    auto ffprobe = FFmpeg{}.IsFFprobeAvailable();
    if (!ffprobe) return utils::Error::plain("ffprobe不可用: " + ffprobe.error().text());
    auto input = mediaInput(videoSrc);
    if (!input) return utils::Error::plain("获取关键帧信息失败: " + input.error().text() + ", stderr: ");
    // taken before the scan: a video that grows while it runs makes the playlist outdated
    const auto source = FileStamp::of(videoSrc);
    auto probe = runWhileProgressing(createCommand(*ffprobe, keyframeProbeArguments(*input)), wanted);
    if (!probe) return utils::Error::plain("获取关键帧信息失败: " + probe.error().text() + ", stderr: ");
    if (!probe->ok())
        return utils::Error::plain("获取关键帧信息失败: " + probe->failureText() + ", stderr: " + probe->err);
    KeyframeScan scan = ParseKeyframeScan(probe->out);
    auto timeline = videoTimeline(scan, videoSrc);
    if (!timeline) return timeline.error();
    for (double& k : scan.keyframes) k = std::max(0.0, k - timeline->start);
    // Containers such as MPEG-TS end their duration at the last frame's start: the last segment
    // runs to that frame's end, so players get it too.
    const double end = std::max(timeline->duration, scan.lastFrame - timeline->start + scan.frameDuration);
    const KeyframePlan plan = keyframesFusion(scan.keyframes);
    const auto segments = Fragments(plan, end, kSegmentOverlap, std::max(scan.frameDuration, kShortestSegment));
    std::string text = PlaylistText(dramaSeriesId, TargetDuration(plan, segments, kSegmentOverlap), segments);
    if (source) text.insert(text.find('\n') + 1, SourceLine(*source));
    if (auto err = writeAtomically(m3u8Path, text)) return err;
    return text;
}

utils::Result<SegmentCommand> M3U8::PlayVideoM3u8(const std::string& videoSrc, double start, double duration,
                                                  std::shared_ptr<platform::CancelToken> context) const {
    auto ffmpeg = FFmpeg{}.IsFFmpegAvailable();
    if (!ffmpeg) return utils::Error::plain("FFmpeg不可用: " + ffmpeg.error().text());
    auto input = mediaInput(videoSrc);
    if (!input) return utils::Error::plain("视频文件不存在: " + videoSrc);
    const VideoPicture picture = VideoInfo{}.GetVideoPicture(videoSrc);
    return SegmentCommand{createCommandContext(std::move(context), *ffmpeg,
                                               segmentArguments(*input, start, duration, picture.width, picture.height)),
                          transcodeMemoryEstimate(picture.width, picture.height, picture.codec)};
}

}  // namespace processorsFFmpeg
