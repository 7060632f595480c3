// Thumbnails: the admin route's data URLs, the poster frame and the cutting of the JPEG stream.
#include <fstream>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "media/MediaApi.h"
#include "processorsFFmpeg/Thumbnail.h"
#include "utils/Base64.h"

namespace {

using mediatest::Clips;
using processorsFFmpeg::Thumbnail;

// Looks at the JPEG start marker FF D8 and end marker FF D9, without decoding. The size must be
// above 4, so a picture of nothing but its two markers is refused.
bool isJpeg(const std::string& bytes) {
    return bytes.size() > 4 && bytes.substr(0, 2) == "\xFF\xD8" && bytes.substr(bytes.size() - 2) == "\xFF\xD9";
}

// Bytes outside a start and end marker are dropped, and so is a picture whose end never comes. Two
// markers with nothing between them still count as a picture here, unlike in isJpeg.
TEST(SplitMjpeg, Table) {
    // The literals are split because a hex escape takes in every hex digit that follows: "\xD8aa"
    // would be read as one escape. The lone FF inside b checks that it does not end the picture by
    // itself.
    const std::string a = "\xFF\xD8" "aa" "\xFF\xD9", b = "\xFF\xD8" "\xFF" "b" "\xFF\xD9";
    struct Case { std::string data; std::vector<std::string> pictures; };
    for (const Case& c : {Case{"", {}}, Case{a, {a}}, Case{a + b, {a, b}}, Case{"junk" + a + "\x00\xFF" + b, {a, b}},
                          Case{a + "\xFF\xD8" "unfinished", {a}}, Case{"\xFF\xD9" + a, {a}}, Case{"\xFF\xD8\xFF\xD9", {"\xFF\xD8\xFF\xD9"}}}) {
        EXPECT_EQ(Thumbnail::splitMJPEGStream(c.data), c.pictures);
    }
}

TEST(PosterFrame, IsOneJpeg) {
    auto poster = Thumbnail{}.ExtractThumbnailPoster(Clips::get().mpeg4Mkv());
    ASSERT_TRUE(poster.ok()) << poster.error().text();
    EXPECT_TRUE(isJpeg(*poster));
}

class ThumbnailRoute : public mediatest::MediaApiTest {
protected:
    boost::json::object thumbnails(const boost::json::object& body) {
        return envelope("POST", "/api/FFmpeg/getVideoThumbnails", boost::json::serialize(body));
    }
};

TEST_P(ThumbnailRoute, CountsAndDataUrls) {
    const std::string longClip = Clips::get().longMp4().string(), shortClip = Clips::get().h264Mp4().string();
    struct Case { boost::json::object body; std::size_t count; };
    // The requested count is an upper limit, and a missing, zero or negative one is taken as 1.
    // Each batch of 100 frames gives one picture, so the 600 frames of the long clip could give 6
    // and a request for 5 stops it earlier.
    const std::vector<Case> cases{
        {{{"videoPath", longClip}}, 1},
        {{{"videoPath", longClip}, {"frameCount", 0}}, 1},
        {{{"videoPath", longClip}, {"frameCount", -3}}, 1},
        {{{"videoPath", longClip}, {"frameCount", 5}}, 5},
        {{{"videoPath", shortClip}, {"frameCount", 5}}, 1},  // 100 frames: one batch
        {{{"videoPath", longClip}, {"frameCount", 1000000}}, 6},  // capped; 600 frames give 6
    };
    for (const Case& c : cases) {
        auto answer = thumbnails(c.body);
        // A good answer carries whole pictures in base64, so the message on failure is cut to 300
        // characters.
        ASSERT_EQ(answer.at("statusCode").as_int64(), 0) << boost::json::serialize(answer).substr(0, 300);
        const auto& urls = answer.at("data").as_array();
        EXPECT_EQ(urls.size(), c.count) << boost::json::serialize(c.body);
        for (const auto& u : urls) {
            const std::string text(u.as_string());
            const std::string prefix = "data:image/jpeg;base64,";
            ASSERT_EQ(text.rfind(prefix, 0), 0u);
            auto bytes = utils::Base64Decode(text.substr(prefix.size()));
            ASSERT_TRUE(bytes.ok());
            EXPECT_TRUE(isJpeg(*bytes));
        }
    }
}

TEST_P(ThumbnailRoute, FailureTexts) {
    // Paths refused before ffmpeg runs keep the run-failure form.
    for (std::string path : {"", "/nonexistent.mp4", "http://127.0.0.1:9/v.mp4", "concat:/etc/passwd", "/tmp"}) {
        auto answer = thumbnails({{"videoPath", path}});
        EXPECT_EQ(answer.at("statusCode").as_int64(), 1) << path;
        const std::string msg(answer.at("msg").as_string());
        EXPECT_EQ(msg.rfind("FFmpeg执行失败: ", 0), 0u) << msg;
        EXPECT_NE(msg.find(", stderr: "), std::string::npos) << msg;
    }
    // A file ffmpeg cannot read: its exit status and its own message.
    const auto notVideo = server().dir() / "not-a-video.mp4";
    // The name ends in .mp4 and the file exists, so ffmpeg does run and the refusal is its own.
    std::ofstream(notVideo) << "plain text";
    auto unreadable = thumbnails({{"videoPath", notVideo.string()}});
    const std::string msg(unreadable.at("msg").as_string());
    EXPECT_EQ(msg.rfind("FFmpeg执行失败: exit status ", 0), 0u) << msg;
    EXPECT_NE(msg.find("Invalid data"), std::string::npos) << msg;
    // An ffmpeg that ends well without a picture.
    localTool("ffmpeg", "[ \"$1\" = -version ] && exit 0\necho 'no frames' >&2\nprintf 'garbage'");
    auto none = thumbnails({{"videoPath", Clips::get().longMp4().string()}});
    EXPECT_EQ(none.at("statusCode").as_int64(), 1);
    EXPECT_EQ(none.at("msg").as_string(), "未能从视频中提取到关键帧，stderr: no frames\n");
    // A bad body is a binding failure.
    EXPECT_EQ(envelope("POST", "/api/FFmpeg/getVideoThumbnails", R"({"frameCount":"x"})").at("statusCode").as_int64(), 5);
}

TROVIX_DB_ENGINES(ThumbnailRoute);

}  // namespace
