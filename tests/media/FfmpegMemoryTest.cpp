// Video thumbnails and HLS segments count what their ffmpeg holds against the memory of live
// ffmpeg, from before it starts until it is gone, as live transcodes do: one that finds no room
// is refused before its ffmpeg runs.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "media/Clips.h"
#include "media/MediaApi.h"
#include "processorsFFmpeg/MediaWork.h"
#include "processorsFFmpeg/TranscodeMemory.h"
#include "processorsFFmpeg/VideoInfo.h"
#include "support/Eventually.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using processorsFFmpeg::MediaWork;

class FfmpegMemory : public mediatest::MediaApiTest {
protected:
    void TearDown() override {
        MediaWork::server().setMemoryLimit(MediaWork::server().limits().memory);
        fs::remove_all(server().dir() / "ffmpeg");
        MediaApiTest::TearDown();
    }
};

TEST_P(FfmpegMemory, VideoThumbnailsAndSegmentsCountTheirFfmpegAndAreRefusedBeforeItRunsWithoutRoom) {
    // An ffmpeg that says it started, then runs until the test lets it end.
    const fs::path started = server().dir() / "ffmpeg-started", release = server().dir() / "ffmpeg-release";
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\ntouch '" + started.string() + "'\nwhile [ ! -e '" +
                            release.string() + "' ]; do sleep 0.05; done");
    const std::string clip = mediatest::Clips::get().mpeg4Mkv().string();
    const auto picture = processorsFFmpeg::VideoInfo{}.GetVideoPicture(clip);
    ASSERT_GT(picture.width, 0);
    const std::string segment = "/api/hls_video/" + addEpisode(addResource({}), clip, 1) + "/0.000/2.000";
    const std::string thumbnails = boost::json::serialize(boost::json::object{{"videoPath", clip}, {"frameCount", 4}});

    struct Case {
        std::string what;
        std::function<testsupport::HttpResponse()> ask;
        std::uint64_t bytes;  // what its ffmpeg counts
    };
    const std::vector<Case> cases{
        {"video thumbnails", [&] { return call("POST", "/api/FFmpeg/getVideoThumbnails", thumbnails, {}); },
         processorsFFmpeg::thumbnailMemoryEstimate(picture.width, picture.height, picture.codec, 100)},
        {"segment", [&] { return get(segment); },
         processorsFFmpeg::transcodeMemoryEstimate(picture.width, picture.height, picture.codec)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(started);
        fs::remove(release);
        auto answer = std::async(std::launch::async, c.ask);
        ASSERT_TRUE(testsupport::eventually([&] { return fs::exists(started); }, 60s));
        EXPECT_EQ(MediaWork::server().memoryHeld(), c.bytes) << "counted while it runs";
        std::ofstream(release.string()) << '\n';
        answer.get();
        EXPECT_TRUE(testsupport::eventually([] { return MediaWork::server().memoryHeld() == 0; }, 60s))
            << "given back once it is gone";

        // Another ffmpeg holds all the memory: this one is refused, and its ffmpeg never runs.
        fs::remove(started);
        MediaWork::server().setMemoryLimit(1);
        {
            auto other = MediaWork::server().take("127.0.9.9", 1);
            ASSERT_TRUE(other.has_value());
            const auto refused = c.ask();
            EXPECT_EQ(refused.status, 503) << refused.body.substr(0, 200);
        }
        EXPECT_FALSE(fs::exists(started));
        MediaWork::server().setMemoryLimit(MediaWork::server().limits().memory);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FfmpegMemory, ::testing::Values("sqlite3"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
