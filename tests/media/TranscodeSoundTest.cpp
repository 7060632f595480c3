// The live transcode of the MP4 route read by ffmpeg, the libavformat player that mpv, cloud
// play and TV-box apps are built on: every frame of the sound decodes, whatever the source's
// sound was.
#include <gtest/gtest.h>

#include "media/MediaApi.h"
#include "media/Clips.h"
#include "support/FfmpegPlayer.h"

namespace {

namespace fs = std::filesystem;

class TranscodeSound : public mediatest::MediaApiTest {};

TEST_P(TranscodeSound, FfmpegDecodesTheWholeSound) {
    constexpr double kSeconds = 10;
    struct Case { std::string file, audio; };
    const Case cases[] = {
        {"ac3 5.1.mkv", "-map 0:v -map 1:a -c:a ac3 -ac 6"},
        {"dts.mkv", "-map 0:v -map 1:a -c:a dca -strict -2 -ac 2"},
        {"mp3.avi", "-map 0:v -map 1:a -c:a libmp3lame -ar 44100"},
        {"two sounds.mkv", "-map 0:v -map 1:a -map 1:a -c:a aac"},
    };
    for (const auto& c : cases) {
        const fs::path film = server().dir() / c.file;
        mediatest::sh("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                      "sine=frequency=440:sample_rate=48000 -t " + std::to_string(kSeconds) + " -c:v mpeg4 " + c.audio +
                      " '" + film.string() + "'");
        const double source = testsupport::soundSecondsWithFfmpeg(film.string());
        ASSERT_NEAR(source, kSeconds, 0.1) << c.file;
        const std::string ep = addEpisode(addResource({}), film.string(), 1);
        const double transcoded = testsupport::soundSecondsWithFfmpeg(
            "http://127.0.0.1:" + std::to_string(server().port()) + "/api/video/mp4/" + ep + "/v.mp4");
        EXPECT_NEAR(transcoded, source, 0.1) << c.file;
    }
}

// The transcode does not depend on the database: SQLite only.
INSTANTIATE_TEST_SUITE_P(Engines, TranscodeSound, ::testing::Values("sqlite3"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
