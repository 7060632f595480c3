// Playlist text from key frames, and the reading of ffprobe's key-frame output.
#include <gtest/gtest.h>

#include "processorsFFmpeg/HlsPlaylist.h"

namespace ff = processorsFFmpeg;

namespace {

TEST(HlsKeyframes, ParseTable) {
    using V = std::vector<double>;
    struct Case { std::string output; V times; };
    const Case cases[] = {
        {"0.000000,\n2.000000\n4.000000,\n", {0, 2, 4}},            // frames: cut at the first comma
        {"0.000000,K_\n0.040000,__\n2.000000,K_\n", {0, 2}},        // packets: key frames only
        {"4.000000,K_\n2.000000,K_\n0.000000,K_\n", {0, 2, 4}},    // in time order
        {"  \n0.5\r\n\n12\nN/A\n-1.0\n1e3\n.5\n3.\n", {0.5, 12}},    // blanks, CR, non-numbers
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ff::ParseKeyframeTimes(c.output), c.times) << c.output;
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
              "#EXTINF:3.500,\n/api/hls_video/ep1/0.000/3.500\n"
              "#EXTINF:5.750,\n/api/hls_video/ep1/2.500/5.750\n"
              "#EXTINF:2.750,\n/api/hls_video/ep1/7.250/2.750\n#EXT-X-ENDLIST\n");
}

TEST(HlsPlaylist, EdgeCases) {
    auto none = ff::keyframesFusion({});
    EXPECT_EQ(ff::PlaylistText("e", none.maxGap + none.added, ff::Fragments(none, 30, 1)),
              "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:11\n"
              "#EXTINF:31.000,\n/api/hls_video/e/0.000/31.000\n#EXT-X-ENDLIST\n");
    // Rounding to milliseconds, halves away from zero; no overlap.
    auto plan = ff::keyframesFusion({0, 1.0004, 2.0015});
    auto f = ff::Fragments(plan, 3.00049, 0);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_DOUBLE_EQ(f[0].Duration, 1.0);
    EXPECT_DOUBLE_EQ(f[1].Duration, 1.001);
    EXPECT_DOUBLE_EQ(f[2].Duration, 0.999);
}

}  // namespace
