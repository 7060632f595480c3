// The HLS routes over HTTP with real ffmpeg on clips made at test time: the playlist text, built
// once and then served as stored, segments as MPEG-TS, parameter checks, and ffmpeg ended when
// the client goes away.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "platform/Process.h"
#include "processorsFFmpeg/FileStamp.h"
#include "processorsFFmpeg/HlsM3u8.h"
#include "processorsFFmpeg/HlsPlaylist.h"
#include "support/ApiServer.h"
#include "support/FfmpegPlayer.h"
#include "support/GstPlayer.h"
#include "support/HttpClient.h"
#include "support/Database.h"

namespace fs = std::filesystem;

namespace {

void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"-v", "error", "-y"});
    auto out = platform::run({"ffmpeg", args, nullptr});
    ASSERT_TRUE(out.ok()) << out.error().text();
    ASSERT_TRUE(out->ok()) << out->err;
}

std::string text(const boost::json::value& v) { return std::string(v.as_string()); }

// Children of this process named `name` (the server runs in-process).
int childrenNamed(const std::string& name) {
    int count = 0;
    const std::string self = std::to_string(::getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm, state, ppid;
        if (!(stat >> pid >> comm >> state >> ppid)) continue;
        if (comm == "(" + name + ")" && ppid == self && state != "Z") ++count;
    }
    return count;
}

class HlsApi : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        database = testsupport::NewTestDatabase("sqlite3").release();
        clips = new mediatest::TempDir();
    }
    static void TearDownTestSuite() {
        delete clips;
        delete database;
    }
    void SetUp() override {
        server = std::make_unique<testsupport::ApiServer>(*database);
        dir = server->dir() / "films";
        fs::create_directories(dir);
    }
    // The clip `name`, made on first use: ctest runs each case as a program of its own, so a
    // case pays only for the clips it reads.
    static fs::path clip(const std::string& name) {
        static const std::map<std::string, std::vector<std::string>> kMade = {
            // 6 s of video only, key frames at 0, 2 and 4 s.
            {"keys.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=6", "-c:v", "libx264", "-g", "50",
                          "-keyint_min", "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p"}},
            // 10 s with sound, for segments.
            {"av.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=10", "-c:v", "libx264", "-g", "50", "-pix_fmt", "yuv420p", "-c:a",
                        "aac", "-shortest"}},
            // 30 s at 2000 kb/s: more than the connection's buffers hold, so ffmpeg waits on its pipe.
            {"long.mp4", {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=30", "-c:v", "libx264",
                          "-preset", "ultrafast", "-pix_fmt", "yuv420p"}},
            // A raw H.264 stream: no container, no duration.
            {"raw.h264", {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "-c:v", "libx264", "-f",
                          "h264"}},
            // 10-bit H.264 with sound in MKV, which carries no stream durations.
            {"high10.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=5", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=5", "-c:v", "libx264", "-pix_fmt", "yuv420p10le", "-c:a",
                            "aac"}},
            // MPEG-4 part 2 in AVI with the encoder's key frame every 12 frames (0.48 s), as old
            // files that need a transcode have it.
            {"keys12.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=10", "-c:v", "mpeg4", "-q:v", "4", "-c:a", "libmp3lame",
                            "-shortest"}},
            // AC-3 5.1 sound, which decodes to the layout 5.1(side), as most film rips have it.
            {"ac3_51.mkv", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=10", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=10", "-c:v", "libx264", "-g", "50", "-pix_fmt", "yuv420p",
                            "-c:a", "ac3", "-ac", "6", "-shortest"}},
            // Xvid-style MPEG-4 part 2 with B-frames in AVI, and H.264 with B-frames in AVI: their
            // packets, key frames included, carry no presentation time.
            {"xvid.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                          "sine=frequency=440:duration=20", "-c:v", "mpeg4", "-bf", "2", "-g", "50", "-vtag", "XVID",
                          "-c:a", "libmp3lame", "-shortest"}},
            {"h264bf.avi", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=20", "-f", "lavfi", "-i",
                            "sine=frequency=440:duration=20", "-c:v", "libx264", "-bf", "3", "-g", "50", "-pix_fmt",
                            "yuv420p", "-c:a", "libmp3lame", "-shortest"}},
            // 8 s of MPEG-TS, key frames 2 s apart: a recording, whose bytes can be written in parts.
            {"recording.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=8", "-c:v", "libx264",
                              "-g", "50", "-keyint_min", "50", "-sc_threshold", "0", "-pix_fmt", "yuv420p"}},
            // MPEG-TS (time line from 1.4 s) whose last frame is a key frame, at the container's end.
            {"lastkey.ts", {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v", "libx264",
                            "-pix_fmt", "yuv420p", "-force_key_frames", "0,2,3.96"}},
        };
        const fs::path path = *clips / name;
        if (!fs::exists(path)) {
            auto args = kMade.at(name);
            args.push_back(path.string());
            ffmpeg(args);
        }
        return path;
    }
    // A copy of a clip in this test's folder, with its episode.
    std::string episodeOf(const std::string& name, const std::string& copy) {
        fs::copy_file(clip(name), dir / copy);
        return mediatest::addEpisode((dir / copy).string());
    }
    boost::json::value envelope(const std::string& target) {
        return testsupport::ApiServer::json(server->call("GET", target));
    }

    static inline testsupport::TestDatabase* database = nullptr;
    static inline mediatest::TempDir* clips = nullptr;
    std::unique_ptr<testsupport::ApiServer> server;
    fs::path dir;
};

TEST_F(HlsApi, PlaylistBuiltOnceThenServedAsStored) {
    const std::string ep = episodeOf("keys.mp4", "a.mp4");
    const std::string target = "/api/video/m3u8/" + ep + "/v.m3u8";
    const auto video = processorsFFmpeg::FileStamp::of((dir / "a.mp4").string());
    ASSERT_TRUE(video);
    const std::string expected =
        "#EXTM3U\n#TROVIX-SOURCE:size=" + std::to_string(video->size) + ",mtime=" + std::to_string(video->mtimeNs) +
        "\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:3\n"
        "#EXTINF:2.000,\n/api/hls_video/" + ep + "/0.000/2.000.ts\n"
        "#EXTINF:2.000,\n/api/hls_video/" + ep + "/2.000/2.000.ts\n"
        "#EXTINF:2.000,\n/api/hls_video/" + ep + "/4.000/2.000.ts\n#EXT-X-ENDLIST\n";

    // Four first requests at once: one build, one text, no temporary file left behind.
    std::vector<std::string> bodies(4);
    std::vector<std::thread> threads;
    for (auto& b : bodies) threads.emplace_back([&] { b = server->call("GET", target).body; });
    for (auto& t : threads) t.join();
    for (const auto& b : bodies) EXPECT_EQ(b, expected);
    const fs::path stored = dir / "a.mp4.m3u8";
    EXPECT_EQ(mediatest::readFile(stored), expected);
    EXPECT_EQ(fs::status(stored).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);

    auto res = server->call("GET", target);
    EXPECT_EQ(res.header("Content-Type"), "application/x-mpegURL");

    // Served as stored: an edited file comes back as it is; a deleted one is built again.
    mediatest::writeFile(stored, "#EXTM3U\nedited\n");
    EXPECT_EQ(server->call("GET", target).body, "#EXTM3U\nedited\n");
    fs::remove(stored);
    EXPECT_EQ(server->call("GET", target).body, expected);
}

// The times of a video's key frames, read from the file itself.
std::vector<double> keyframeTimes(const fs::path& video) {
    auto probe = platform::run({"ffprobe", {"-v", "error", "-select_streams", "v:0", "-skip_frame", "nokey",
                                            "-show_entries", "frame=pts_time", "-of", "csv=p=0", video.string()}, nullptr});
    EXPECT_TRUE(probe.ok() && probe->ok());
    std::vector<double> keys;
    std::istringstream lines(probe.ok() ? probe->out : "");
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) keys.push_back(std::stod(line));
    return keys;
}

// Every segment is an ffmpeg run of its own: key frames twice a second give segments that join
// intervals to at least 1.5 s (but the last), each starting at a key frame; key frames 2 s apart
// keep their own segments. The target duration covers every segment.
TEST_F(HlsApi, SegmentsJoinShortKeyframeIntervals) {
    struct Case { std::string clip; double shortest, longest; };
    const Case cases[] = {{"keys12.avi", 1.5, 2.0}, {"keys.mp4", 2.0, 2.0}};
    for (const auto& c : cases) {
        const std::string ep = episodeOf(c.clip, "joined-" + c.clip);
        const std::vector<double> keys = keyframeTimes(dir / ("joined-" + c.clip));

        const std::string playlist = server->call("GET", "/api/video/m3u8/" + ep + "/v.m3u8").body;
        std::istringstream lines(playlist);
        double target = 0;
        std::vector<std::pair<double, double>> segments;  // start, duration
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("#EXT-X-TARGETDURATION:", 0) == 0) target = std::stod(line.substr(22));
            const std::string prefix = "/api/hls_video/" + ep + "/";
            if (line.rfind(prefix, 0) != 0) continue;
            const std::string rest = line.substr(prefix.size());
            segments.emplace_back(std::stod(rest), std::stod(rest.substr(rest.find('/') + 1)));
        }
        ASSERT_GE(segments.size(), 3u) << playlist;
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto [start, duration] = segments[i];
            if (i + 1 < segments.size()) {
                EXPECT_GE(duration, c.shortest - 1e-9) << c.clip << " " << i << "\n" << playlist;
                EXPECT_LE(duration, c.longest + 1e-9) << c.clip << " " << i << "\n" << playlist;
            }
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](double k) { return std::abs(k - start) < 0.0005; }))
                << c.clip << ": segment " << i << " starts at " << start << ", no key frame\n" << playlist;
            EXPECT_LE(std::round(duration), target) << c.clip << " " << i << "\n" << playlist;
        }
    }
}

TEST_F(HlsApi, PlaylistFailures) {
    auto none = envelope("/api/video/m3u8/nosuchepisode0000000/v.m3u8");
    EXPECT_EQ(none.at("statusCode"), 1);
    EXPECT_EQ(none.at("msg"), "record not found");

    const std::string gone = mediatest::addEpisode((dir / "gone.mp4").string());
    auto missing = envelope("/api/video/m3u8/" + gone + "/v.m3u8");
    EXPECT_EQ(missing.at("statusCode"), 1);
    EXPECT_EQ(std::string(missing.at("msg").as_string()).rfind("创建m3u8文件失败: ", 0), 0u) << missing;

    const std::string raw = episodeOf("raw.h264", "raw.h264");
    auto noDuration = envelope("/api/video/m3u8/" + raw + "/v.m3u8");
    EXPECT_EQ(noDuration.at("msg"), "创建m3u8文件失败: 无法获取视频时长信息");
    EXPECT_FALSE(fs::exists(dir / "raw.h264.m3u8"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(HlsApi, SegmentIsMpegTsOfTheAskedPart) {
    const std::string ep = episodeOf("av.mp4", "av.mp4");
    auto res = server->call("GET", "/api/hls_video/" + ep + "/2.000/3.000.ts");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), "video/MP2T");
    ASSERT_GT(res.body.size(), 188u * 10);
    ASSERT_EQ(res.body.size() % 188, 0u);
    for (std::size_t i = 0; i < res.body.size(); i += 188) ASSERT_EQ(static_cast<unsigned char>(res.body[i]), 0x47) << i;

    const fs::path ts = dir / "segment.ts";
    mediatest::writeFile(ts, res.body);
    auto probe = platform::run({"ffprobe", {"-v", "error", "-show_entries", "stream=codec_name:format=duration,start_time",
                                            "-of", "json", ts.string()}, nullptr});
    ASSERT_TRUE(probe.ok() && probe->ok());
    auto info = boost::json::parse(probe->out);
    std::vector<std::string> codecs;
    for (auto& s : info.at("streams").as_array()) codecs.emplace_back(s.at("codec_name").as_string());
    std::sort(codecs.begin(), codecs.end());
    EXPECT_EQ(codecs, (std::vector<std::string>{"aac", "h264"}));
    const double duration = std::stod(std::string(info.at("format").at("duration").as_string()));
    EXPECT_NEAR(duration, 3.0, 0.15);
    // The segment keeps the video's time line: it starts at about 2 s (plus the muxer's delay).
    const double start = std::stod(std::string(info.at("format").at("start_time").as_string()));
    EXPECT_NEAR(start, 2.0, 1.5);
}

TEST_F(HlsApi, SegmentParameterChecks) {
    const std::string ep = episodeOf("av.mp4", "av.mp4");
    // playlists stored before segments were named ".ts" keep working
    EXPECT_EQ(server->call("GET", "/api/hls_video/" + ep + "/0.000/1.000").header("Content-Type"), "video/MP2T");
    EXPECT_EQ(envelope("/api/hls_video/" + ep + "/0/0.ts").at("statusCode"), 5);
    for (const char* part : {"nan/2", "inf/2", "-1/2", "0/0", "0/-3", "0/inf", "1/nan", "0x1p3/-1"}) {
        auto env = envelope("/api/hls_video/" + ep + "/" + part);
        EXPECT_EQ(env.at("statusCode"), 5) << part;
    }
    EXPECT_EQ(server->call("GET", "/api/hls_video/" + ep + "/abc/0.5").header("Content-Type"), "video/MP2T");  // abc reads as 0
    fs::rename(dir / "av.mp4", dir / "moved.mp4");
    auto moved = envelope("/api/hls_video/" + ep + "/0/2");
    EXPECT_EQ(moved.at("statusCode"), 1);
    EXPECT_EQ(text(moved.at("msg")), "视频文件不存在: " + (dir / "av.mp4").string());
    fs::create_directories(dir / "av.mp4");  // a folder is no video
    EXPECT_EQ(text(envelope("/api/hls_video/" + ep + "/0/2").at("msg")), "视频文件不存在: " + (dir / "av.mp4").string());
}

double secondsOf(const std::string& text) { return text.empty() ? 0 : std::stod(text); }

// Frames of the first video stream and the container's duration, read from the file itself.
std::pair<long, double> framesAndDuration(const fs::path& file) {
    auto out = platform::run({"ffprobe", {"-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                          "stream=nb_read_packets:format=duration", "-of", "json", file.string()}, nullptr});
    EXPECT_TRUE(out.ok() && out->ok());
    auto info = boost::json::parse(out->out);
    return {std::stol(std::string(info.at("streams").at(0).at("nb_read_packets").as_string())),
            secondsOf(std::string(info.at("format").at("duration").as_string()))};
}

// ffmpeg as the player reads each playlist to its end: every frame of the file, decoded; its
// packets copied without an error or a time stamp going back; the segment durations add up to
// the video's duration within a frame. 10-bit sources come out as 8-bit 4:2:0 H.264.
// One case per clip, so that cases run side by side.
class HlsPlayers : public HlsApi, public ::testing::WithParamInterface<std::string> {};

TEST_P(HlsPlayers, ReadThePlaylistToTheEnd) {
    const std::string clip = GetParam();
    const std::string ep = episodeOf(clip, clip);
    const std::string playlist = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/video/m3u8/" + ep + "/v.m3u8";
    const auto [frames, duration] = framesAndDuration(dir / clip);

    double summed = 0;
    std::istringstream lines(server->call("GET", "/api/video/m3u8/" + ep + "/v.m3u8").body);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("#EXTINF:", 0) == 0) summed += std::stod(line.substr(8));
    EXPECT_NEAR(summed, duration, 0.041) << clip;

    auto decoded = testsupport::readWithFfmpeg(playlist);
    EXPECT_EQ(decoded.errors, "") << clip;
    EXPECT_EQ(decoded.frames, frames) << clip;
    auto copied = testsupport::readWithFfmpeg(playlist, true);
    EXPECT_EQ(copied.errors, "") << clip;
    EXPECT_EQ(copied.status, 0) << clip;

    auto segment = server->call("GET", "/api/hls_video/" + ep + "/0.000/1.000.ts");
    const fs::path ts = dir / (clip + ".segment.ts");
    mediatest::writeFile(ts, segment.body);
    auto probe = platform::run({"ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                            "stream=profile,pix_fmt", "-of", "csv=p=0", ts.string()}, nullptr});
    ASSERT_TRUE(probe.ok() && probe->ok()) << clip;
    EXPECT_EQ(probe->out.find("10"), std::string::npos) << clip << ": " << probe->out;
    EXPECT_NE(probe->out.find("yuv420p"), std::string::npos) << clip << ": " << probe->out;
}

INSTANTIATE_TEST_SUITE_P(EveryClip, HlsPlayers,
                         ::testing::Values("keys.mp4", "av.mp4", "high10.mkv", "lastkey.ts", "keys12.avi",
                                           "ac3_51.mkv", "xvid.avi", "h264bf.avi"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// GStreamer, with each of its HLS demuxers, plays the playlist to the end: every frame of the
// video and the sound, also of a 5.1 source, whose AAC must be in a layout it reads.
class HlsGstreamer : public HlsApi, public ::testing::WithParamInterface<std::tuple<std::string, std::string>> {};

TEST_P(HlsGstreamer, PlaysThePlaylistToTheEnd) {
    const auto& [clip, demuxer] = GetParam();
    const std::string ep = episodeOf(clip, clip);
    const std::string playlist = "http://127.0.0.1:" + std::to_string(server->port()) + "/api/video/m3u8/" + ep + "/v.m3u8";
    auto played = testsupport::playWithGstreamer(playlist, demuxer);
    EXPECT_EQ(played.errors, "") << clip << " " << demuxer;
    EXPECT_EQ(played.status, 0) << clip << " " << demuxer;
    EXPECT_TRUE(played.ended) << clip << " " << demuxer;
    const auto [frames, duration] = framesAndDuration(dir / clip);
    EXPECT_EQ(played.videoFrames, frames) << clip << " " << demuxer;
    // the sound's own length: AAC frames (21 ms each) at its ends give a little more
    EXPECT_NEAR(played.audioSeconds, duration, 0.25) << clip << " " << demuxer;
}

INSTANTIATE_TEST_SUITE_P(BothDemuxers, HlsGstreamer,
                         ::testing::Combine(::testing::Values("av.mp4", "ac3_51.mkv"),
                                            ::testing::Values("hlsdemux", "hlsdemux2")),
                         [](const auto& info) {
                             std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param);
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// The (start, duration) of each segment a playlist names.
std::vector<std::pair<double, double>> segmentsOf(const std::string& playlist, const std::string& ep) {
    std::vector<std::pair<double, double>> segments;
    std::istringstream lines(playlist);
    const std::string prefix = "/api/hls_video/" + ep + "/";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string rest = line.substr(prefix.size());
        segments.emplace_back(std::stod(rest), std::stod(rest.substr(rest.find('/') + 1)));
    }
    return segments;
}

// AVIs with B-frames, whose key-frame packets carry no presentation time, get segments of about
// 2 s at their key frames, and ffmpeg reads the sound of the whole film through the playlist
// (every frame: HlsPlayers).
TEST_F(HlsApi, BFrameAvisGetSegmentsAtTheirKeyFrames) {
    for (const std::string clip : {"xvid.avi", "h264bf.avi"}) {
        const std::string ep = episodeOf(clip, clip);
        const std::string playlist = server->call("GET", "/api/video/m3u8/" + ep + "/v.m3u8").body;
        const auto segments = segmentsOf(playlist, ep);
        ASSERT_GE(segments.size(), 9u) << clip << "\n" << playlist;
        for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
            EXPECT_GE(segments[i].second, 1.5) << clip << " " << i << "\n" << playlist;
            EXPECT_LE(segments[i].second, 2.5) << clip << " " << i << "\n" << playlist;
        }
        // each segment's AAC ends on a whole frame (23 ms): joined, they may give a little more
        const double sound = testsupport::soundSecondsWithFfmpeg((dir / clip).string());
        const double played = testsupport::soundSecondsWithFfmpeg("http://127.0.0.1:" + std::to_string(server->port()) +
                                                                  "/api/video/m3u8/" + ep + "/v.m3u8");
        EXPECT_GE(played, sound - 0.1) << clip;
        EXPECT_LE(played, sound + 0.25) << clip;
    }
}

// A recording filed while it is still written: its playlist names what existed then, and is
// written again once the file has grown.
TEST_F(HlsApi, PlaylistFollowsAGrowingRecording) {
    const std::string whole = mediatest::readFile(clip("recording.ts"));
    const fs::path recording = dir / "recording.ts";
    mediatest::writeFile(recording, whole.substr(0, whole.size() / 2 / 188 * 188));
    const std::string ep = mediatest::addEpisode(recording.string());
    const std::string target = "/api/video/m3u8/" + ep + "/v.m3u8";
    auto lastStart = [&] {
        const auto segments = segmentsOf(server->call("GET", target).body, ep);
        return segments.empty() ? -1.0 : segments.back().first;
    };
    const double early = lastStart();
    EXPECT_LT(early, 4.0);
    std::ofstream(recording, std::ios::binary | std::ios::app) << whole.substr(whole.size() / 2 / 188 * 188);
    EXPECT_EQ(lastStart(), 6.0);
}

// A segment whose ffmpeg fails part-way ends cut: no end marker, so a player never takes the
// part it got for the whole segment. ffmpeg killed 0.5 s into a segment it writes at the speed
// of play, and real output that ends after 100,000 bytes with an error.
TEST_F(HlsApi, ASegmentWhoseFfmpegFailsEndsCut) {
    struct Case { std::string name, script; std::size_t bytes; };
    const Case cases[] = {
        {"killed", "(sleep 0.5; kill -9 $$) & exec ffmpeg -re \"$@\"", 0},
        {"cut midway", "ffmpeg \"$@\" | head -c 100000; exit 1", 100000},
    };
    const std::string ep = episodeOf("long.mp4", "long.mp4");
    const fs::path tools = server->dir() / "ffmpeg";
    fs::create_directories(tools);
    for (const auto& c : cases) {
        const fs::path script = tools / "ffmpeg";
        fs::remove(script);
        mediatest::writeFile(script, "#!/bin/sh\n[ \"$1\" = -version ] && exec ffmpeg -version\n" + c.script + "\n");
        fs::permissions(script, fs::perms::owner_all);
        testsupport::HttpClient client(server->port());
        client.setTimeout(std::chrono::minutes(2));
        client.send("GET", "/api/hls_video/" + ep + "/0/30");
        ASSERT_EQ(client.readHead().status, 200) << c.name;
        std::string raw;
        for (std::string some; !(some = client.readSome()).empty();) raw += some;
        // the chunked body: sizes in hex, each chunk's data, "0" and an empty line at its end
        std::string body;
        bool ended = false;
        for (std::size_t at = 0; at < raw.size() && !ended;) {
            const auto line = raw.find("\r\n", at);
            if (line == std::string::npos) break;
            const std::size_t size = std::stoul(raw.substr(at, line - at), nullptr, 16);
            ended = size == 0;
            body += raw.substr(line + 2, size);
            at = line + 2 + size + 2;
        }
        EXPECT_FALSE(ended) << c.name;
        if (c.bytes) {
            EXPECT_EQ(body.size(), c.bytes) << c.name;
        }
    }
    fs::remove_all(tools);
}

// A playlist stored with a segment per key frame (none under 0.5 s) is served as it is, and its
// segments still give ffmpeg every frame of the video.
TEST_F(HlsApi, StoredPlaylistOfShortSegmentsStillPlays) {
    const std::string ep = episodeOf("keys12.avi", "stored.avi");
    const auto [frames, duration] = framesAndDuration(dir / "stored.avi");
    const auto plan = processorsFFmpeg::keyframesFusion(keyframeTimes(dir / "stored.avi"));
    const std::string stored =
        processorsFFmpeg::PlaylistText(ep, plan.maxGap + plan.added, processorsFFmpeg::Fragments(plan, duration, 0, 0.5));
    ASSERT_NE(stored.find("#EXTINF:0.960,"), std::string::npos) << stored;
    mediatest::writeFile(dir / "stored.avi.m3u8", stored);
    EXPECT_EQ(server->call("GET", "/api/video/m3u8/" + ep + "/v.m3u8").body, stored);
    auto decoded = testsupport::readWithFfmpeg("http://127.0.0.1:" + std::to_string(server->port()) +
                                               "/api/video/m3u8/" + ep + "/v.m3u8");
    EXPECT_EQ(decoded.errors, "");
    EXPECT_EQ(decoded.frames, frames);
}

// The key-frame scan has no fixed time limit: it runs while it makes progress and its client
// waits. A stand-in ffprobe writes key frames slowly (longer than the stall limit in all), or
// stops writing; the stream probe goes to the real ffprobe.
TEST_F(HlsApi, KeyframeScanIsBoundByProgressAndByTheClient) {
    // ten times the stand-ins' pause between lines, so a busy machine does not look stalled
    processorsFFmpeg::M3U8::SetKeyframeScanStallLimit(std::chrono::seconds(2));
    const fs::path tools = server->dir() / "ffmpeg";
    fs::create_directories(tools);
    auto standIn = [&](const std::string& scan) {
        const fs::path script = tools / "ffprobe";
        fs::remove(script);
        mediatest::writeFile(script, "#!/bin/sh\ncase \"$*\" in *packet=pts_time*) " + scan +
                                         " ;; *) exec ffprobe \"$@\" ;; esac\n");
        fs::permissions(script, fs::perms::owner_all);
    };
    const std::string ep = episodeOf("keys.mp4", "slow.mp4");
    const std::string target = "/api/video/m3u8/" + ep + "/v.m3u8";

    // 3.2 s in all, a line every 0.2 s, key frames 2 s apart: the one at 12 s comes after 2.4 s
    standIn("for t in 0 2 4 6 8 10 12 14; do echo \"$t.000000,K_\"; sleep 0.2; echo \"$t.500000,__\"; sleep 0.2; done");
    auto slow = server->call("GET", target);
    EXPECT_NE(slow.body.find("/api/hls_video/" + ep + "/12.000/"), std::string::npos) << slow.body;
    fs::remove(dir / "slow.mp4.m3u8");

    standIn("echo 0.000000,K_; exec sleep 30");
    auto stalled = envelope(target);
    EXPECT_NE(text(stalled.at("msg")).find("no progress"), std::string::npos) << stalled;
    EXPECT_FALSE(fs::exists(dir / "slow.mp4.m3u8"));

    // progress forever: the scan ends when its client goes. The client leaves once the scan runs
    // (its stand-in leaves a mark), not while the stream probe before it, also an ffprobe, runs.
    const fs::path scanning = server->dir() / "scanning";
    standIn("touch '" + scanning.string() + "'; while :; do echo 0.000000,K_; sleep 0.1; done");
    {
        testsupport::HttpClient client(server->port());
        client.send("GET", target);
        for (int i = 0; i < 1200 && !fs::exists(scanning); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(fs::exists(scanning));
        EXPECT_EQ(childrenNamed("ffprobe"), 1);
        client.close();
    }
    for (int i = 0; i < 1200 && childrenNamed("ffprobe") > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(childrenNamed("ffprobe"), 0);
    processorsFFmpeg::M3U8::SetKeyframeScanStallLimit(std::chrono::seconds(60));
    fs::remove_all(tools);
}

// A scan of a slow source (a network share, a USB disk) writes its output in blocks far apart
// but reads all the time: it is not stopped. The stand-in is the real ffprobe, fed the video
// through a pipe in 100 parts 0.1 s apart: 10 s in all, all its output at the end. The feeder is
// the script's own shell with dd, which starts at once (an interpreter that takes seconds to
// start on a busy machine would itself be the stall).
TEST_F(HlsApi, KeyframeScanOfASlowSourceIsNotStopped) {
    processorsFFmpeg::M3U8::SetKeyframeScanStallLimit(std::chrono::seconds(4));
    const fs::path tools = server->dir() / "ffmpeg";
    fs::create_directories(tools);
    mediatest::writeFile(tools / "ffprobe", R"(#!/bin/bash
case "$*" in *packet=pts_time*) ;; *) exec ffprobe "$@" ;; esac
feed() {
  local size part at
  size=$(stat -c %s "$1")
  part=$((size / 100 + 1))
  for ((at = 0; at < size; at += part)); do
    dd if="$1" bs="$part" skip="$at" count=1 iflag=skip_bytes status=none
    sleep 0.1
  done
}
args=("$@"); input=${args[-1]#file:}; args[-1]=pipe:0
exec ffprobe "${args[@]}" < <(feed "$input")
)");
    fs::permissions(tools / "ffprobe", fs::perms::owner_all);
    const std::string ep = episodeOf("high10.mkv", "slow.mkv");
    const std::string playlist = server->call("GET", "/api/video/m3u8/" + ep + "/v.m3u8").body;
    const auto segments = segmentsOf(playlist, ep);
    ASSERT_FALSE(segments.empty()) << playlist;
    EXPECT_NEAR(segments.back().first + segments.back().second, 5.0, 0.1) << playlist;
    processorsFFmpeg::M3U8::SetKeyframeScanStallLimit(std::chrono::seconds(60));
    fs::remove_all(tools);
}

TEST_F(HlsApi, FfmpegEndsWhenTheClientGoes) {
    const std::string ep = episodeOf("long.mp4", "long.mp4");
    {
        testsupport::HttpClient client(server->port());
        client.send("GET", "/api/hls_video/" + ep + "/0/30");
        auto head = client.readHead();
        EXPECT_EQ(head.status, 200);
        EXPECT_FALSE(client.readSome().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(childrenNamed("ffmpeg"), 1);  // still writing: the client reads nothing
        client.close();
    }
    for (int i = 0; i < 50 && childrenNamed("ffmpeg") > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(childrenNamed("ffmpeg"), 0);
}

}  // namespace
