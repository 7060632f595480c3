// Playlist text from key frames, and the reading of ffprobe's key-frame output.
#include <gtest/gtest.h>

#include "processorsFFmpeg/HlsPlaylist.h"

namespace ff = processorsFFmpeg;

namespace {

TEST(HlsKeyframes, ParseTable) {
    using V = std::vector<double>;
    struct Case { std::string output; V times; double frame, last; };
    const Case cases[] = {
        {"0.000000,\n2.000000\n4.000000,\n", {0, 2, 4}, 2, 4},               // frames: cut at the first comma
        {"0.000000,K_\n0.040000,__\n2.000000,K_\n2.040000,__\n", {0, 2}, 0.04, 2.04},  // packets: key frames only
        {"4.000000,K_\n2.000000,K_\n0.000000,K_\n", {0, 2, 4}, 2, 4},        // in time order
        {"0.000000,K_\n0.000000,K_\n0.040000,__\n0.040000,K_\n", {0, 0.04}, 0.04, 0.04},  // each time once
        {"  \n0.5\r\n\n12\nN/A\n-1.0\n1e3\n.5\n3.\n", {0.5, 12}, 11.5, 12},  // blanks, CR, non-numbers
        {"", {}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto scan = ff::ParseKeyframeScan(c.output);
        EXPECT_EQ(scan.keyframes, c.times) << c.output;
        EXPECT_NEAR(scan.frameDuration, c.frame, 1e-9) << c.output;
        EXPECT_DOUBLE_EQ(scan.lastFrame, c.last) << c.output;
    }
}

// One ffprobe run gives the packets and the container's line, each with its section and keys.
TEST(HlsKeyframes, PacketsAndContainerOfOneRun) {
    struct Case { std::string output; std::vector<double> times; bool container; std::string duration, start; };
    const Case cases[] = {
        {"packet,pts_time=0.000000,flags=K_\npacket,pts_time=0.040000,flags=__\npacket,pts_time=2.000000,flags=K_\n"
         "format,start_time=0.000000,duration=2.040000\n", {0, 2}, true, "2.040000", "0.000000"},
        {"packet,pts_time=N/A,flags=K_\npacket,pts_time=1.480000,flags=K_\nformat,start_time=N/A,duration=N/A\n",
         {1.48}, true, "", ""},
        {"0.000000,K_\n2.000000,K_\n", {0, 2}, false, "", ""},
        // AVI with B-frames: no presentation times, key frames placed by their decoding times
        {"packet,pts_time=N/A,dts_time=0.000000,flags=K_\npacket,pts_time=0.080000,dts_time=0.040000,flags=__\n"
         "packet,pts_time=N/A,dts_time=1.960000,flags=K_\nformat,start_time=0.000000,duration=20.000000\n",
         {0, 1.96}, true, "20.000000", "0.000000"},
    };
    for (const auto& c : cases) {
        const auto scan = ff::ParseKeyframeScan(c.output);
        EXPECT_EQ(scan.keyframes, c.times) << c.output;
        EXPECT_EQ(scan.hasContainer, c.container) << c.output;
        EXPECT_EQ(scan.duration, c.duration) << c.output;
        EXPECT_EQ(scan.startTime, c.start) << c.output;
    }
}

// A stored playlist is outdated when the video it names has another size or modification time,
// or, without that line, when the video was modified after the playlist.
TEST(HlsPlaylist, OutdatedTable) {
    const ff::FileStamp video{1, 2, 1000, 5'000'000'000, true};
    ff::FileStamp grown = video, touched = video;
    grown.size = 2000;
    touched.mtimeNs += 1;
    const std::string named = "#EXTM3U\n" + ff::SourceLine(video) + "#EXT-X-ENDLIST\n";
    struct Case { std::string playlist; std::int64_t playlistMtime; std::optional<ff::FileStamp> now; bool outdated; };
    const Case cases[] = {
        {named, 1, video, false},          {named, 9'000'000'000, grown, true},
        {named, 9'000'000'000, touched, true}, {named, 1, std::nullopt, false},
        {"#EXTM3U\nedited\n", 9'000'000'000, video, false}, {"#EXTM3U\nedited\n", 4'000'000'000, video, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ff::PlaylistOutdated(c.playlist, c.playlistMtime, c.now), c.outdated) << c.playlist << c.playlistMtime;
}

TEST(HlsPlaylist, FusionTable) {
    struct Case { std::vector<double> in, keyframes; double maxGap; };
    const Case cases[] = {
        {{}, {0}, 10}, {{3}, {3}, 10}, {{0, 2.5, 7.25}, {0, 2.5, 7.25}, 4.75}, {{1, 1}, {1, 1}, 0},
    };
    for (const auto& c : cases) {
        auto plan = ff::keyframesFusion(c.in);
        EXPECT_EQ(plan.keyframes, c.keyframes);
        EXPECT_DOUBLE_EQ(plan.maxGap, c.maxGap);
        EXPECT_DOUBLE_EQ(plan.added, 1);
    }
}

TEST(HlsPlaylist, WorkedExampleWithOverlap) {
    auto plan = ff::keyframesFusion({0, 2.5, 7.25});
    EXPECT_EQ(ff::PlaylistText("ep1", plan.maxGap + plan.added, ff::Fragments(plan, 9, 1)),
              "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:6\n"
              "#EXTINF:3.500,\n/api/hls_video/ep1/0.000/3.500.ts\n"
              "#EXTINF:5.750,\n/api/hls_video/ep1/2.500/5.750.ts\n"
              "#EXTINF:2.750,\n/api/hls_video/ep1/7.250/2.750.ts\n#EXT-X-ENDLIST\n");
}

TEST(HlsPlaylist, EdgeCases) {
    auto none = ff::keyframesFusion({});
    EXPECT_EQ(ff::PlaylistText("e", none.maxGap + none.added, ff::Fragments(none, 30, 1)),
              "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:11\n"
              "#EXTINF:31.000,\n/api/hls_video/e/0.000/31.000.ts\n#EXT-X-ENDLIST\n");
    // Starts and ends rounded to milliseconds before the durations are taken: they add up to the
    // rounded duration of the video.
    auto plan = ff::keyframesFusion({0, 1.0004, 2.0016});
    auto f = ff::Fragments(plan, 3.00049, 0);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_DOUBLE_EQ(f[1].Start, 1.0);
    EXPECT_DOUBLE_EQ(f[2].Start, 2.002);
    EXPECT_NEAR(f[0].Duration, 1.0, 1e-9);
    EXPECT_NEAR(f[1].Duration, 1.002, 1e-9);
    EXPECT_NEAR(f[2].Duration, 0.998, 1e-9);
}

// No segment shorter than a frame: a key frame within a frame of the one before joins it, and a
// last key frame at the very end of the video joins the segment before it.
TEST(HlsPlaylist, NoSegmentShorterThanAFrame) {
    struct Case { std::vector<double> keyframes; double duration; std::vector<std::pair<double, double>> segments; };
    const Case cases[] = {
        {{0, 2, 4, 6}, 6, {{0, 2}, {2, 2}, {4, 2}}},
        {{0, 2, 4, 6.02}, 6, {{0, 2}, {2, 2}, {4, 2}}},
        {{0, 2, 2.01, 4}, 5, {{0, 2}, {2, 2}, {4, 1}}},
        {{0, 2, 4, 5.96}, 6, {{0, 2}, {2, 2}, {4, 1.96}, {5.96, 0.04}}},
        {{5}, 5, {{5, 0.04}}},
    };
    for (const auto& c : cases) {
        const auto f = ff::Fragments(ff::keyframesFusion(c.keyframes), c.duration, 0, 0.04);
        ASSERT_EQ(f.size(), c.segments.size()) << c.keyframes.back();
        for (std::size_t i = 0; i < f.size(); ++i) {
            EXPECT_NEAR(f[i].Start, c.segments[i].first, 1e-9) << i;
            EXPECT_NEAR(f[i].Duration, c.segments[i].second, 1e-9) << i;
        }
    }
    // a longer shortest segment: the last frame's own key frame joins the segment before it
    const auto joined = ff::Fragments(ff::keyframesFusion({0, 2, 4, 5.96}), 6, 0, 0.5);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_NEAR(joined[2].Duration, 2, 1e-9);
}

// Key-frame intervals join into segments of at least the shortest length; key frames that far
// apart keep one segment each. The target duration is the longest segment (without its overlap,
// at least the largest key-frame gap) plus one second.
TEST(HlsPlaylist, JoinedSegmentsAndTheirTarget) {
    std::vector<double> halfSeconds;  // a key frame every 12 frames at 25 fps, 10 s
    for (int i = 0; i * 12 < 250; ++i) halfSeconds.push_back(i * 0.48);
    struct Case { std::vector<double> keyframes; double duration, overlap, shortest; std::vector<double> starts; double last, target; };
    const Case cases[] = {
        {halfSeconds, 10, 0, 2, {0, 2.4, 4.8, 7.2}, 2.8, 3.8},  // the 0.4 s after the last key frame joins
        {{0, 10, 20}, 30, 0, 2, {0, 10, 20}, 10, 11},
        {{0, 2.5, 7.25}, 9, 1, 0.001, {0, 2.5, 7.25}, 2.75, 5.75},
        {{0, 1, 1.5, 4, 5}, 6, 0, 2, {0, 4}, 2, 5},
    };
    for (const auto& c : cases) {
        const auto plan = ff::keyframesFusion(c.keyframes);
        const auto f = ff::Fragments(plan, c.duration, c.overlap, c.shortest);
        ASSERT_EQ(f.size(), c.starts.size()) << c.keyframes.size();
        for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(f[i].Start, c.starts[i], 1e-9) << i;
        EXPECT_NEAR(f.back().Duration, c.last, 1e-9);
        EXPECT_NEAR(ff::TargetDuration(plan, f, c.overlap), c.target, 1e-9) << c.keyframes.size();
    }
}

}  // namespace
