// GET /api/video/mp4/:dramaSeriesId/v.mp4: the byte-range answer and the live transcode.
#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "media/Clips.h"
#include "media/MediaApi.h"
#include "processors/Video.h"
#include "support/FfmpegPlayer.h"
#include "support/GstPlayer.h"
#include "support/HttpClient.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mediatest::Clips;

std::string url(const std::string& episode) { return "/api/video/mp4/" + episode + "/v.mp4"; }

std::string readBytes(const fs::path& p, std::uint64_t offset, std::size_t n) {
    std::ifstream in(p, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<std::size_t>(in.gcount()));
    return out;
}

// The top-level MP4 box types of a byte stream, in order (as far as the stream holds whole boxes).
std::vector<std::string> boxes(const std::string& data) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at + 8 <= data.size()) {
        std::uint64_t size = (std::uint64_t(std::uint8_t(data[at])) << 24) | (std::uint64_t(std::uint8_t(data[at + 1])) << 16) |
                             (std::uint64_t(std::uint8_t(data[at + 2])) << 8) | std::uint8_t(data[at + 3]);
        out.push_back(data.substr(at + 4, 4));
        if (size < 8) break;
        at += size;
    }
    return out;
}

bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

class Mp4Route : public mediatest::MediaApiTest {};

TEST_P(Mp4Route, RangeTableOnAHundredMebibyteFile) {
    const fs::path big = server().dir() / "big.mp4";
    mediatest::makeSparseCopy(Clips::get().h264Mp4(), big, 100 * 1024 * 1024);
    const std::string ep = addEpisode(addResource({}), big.string(), 1);
    struct Case { std::string range; int status; std::string contentRange; std::uint64_t from; std::size_t length; std::string error; };
    const std::vector<Case> cases{
        {"bytes=0-", 206, "bytes 0-104857599/104857600", 0, 104857600, ""},
        {"bytes=0-99", 206, "bytes 0-99/104857600", 0, 100, ""},
        {"bytes=0-1,5-9", 206, "bytes 0-1/104857600", 0, 2, ""},
        {"bytes=104857000-999999999", 206, "bytes 104857000-104857599/104857600", 104857000, 600, ""},
        {"bytes=104857500-", 206, "bytes 104857500-104857599/104857600", 104857500, 100, ""},
        {"other bytes=10-19 text", 206, "bytes 10-19/104857600", 10, 10, ""},
        {"bytes=1x-2, bytes=30-39", 206, "bytes 30-39/104857600", 30, 10, ""},
        {"bytes=-500", 400, "", 0, 0, "Invalid range format"},
        {"items=0-", 400, "", 0, 0, "Invalid range format"},
        {"bytes=99999999999999999999-", 400, "", 0, 0, "Invalid start range"},
        {"bytes=0-99999999999999999999", 400, "", 0, 0, "Invalid end range"},
        {"bytes=104857600-", 416, "bytes */104857600", 0, 0, ""},
        {"bytes=500-100", 416, "bytes */104857600", 0, 0, ""},
    };
    for (const Case& c : cases) {
        auto res = get(url(ep), {{"Range", c.range}});
        ASSERT_EQ(res.status, c.status) << c.range << ": " << res.body.substr(0, 200);
        if (c.status == 206) {
            EXPECT_EQ(res.header("Content-Range"), c.contentRange) << c.range;
            ASSERT_EQ(res.body.size(), c.length) << c.range;
            EXPECT_EQ(res.body, readBytes(big, c.from, c.length)) << c.range;
            EXPECT_EQ(res.header("Content-Disposition"), "inline");
            EXPECT_EQ(res.header("Content-Type"), "video/mp4");
            // Its length is known: it goes with Content-Length, not chunked.
            EXPECT_EQ(res.header("Transfer-Encoding"), "") << c.range;
            EXPECT_EQ(res.header("Content-Length"), std::to_string(c.length)) << c.range;
        } else if (c.status == 416) {
            EXPECT_EQ(res.header("Content-Range"), c.contentRange) << c.range;
            EXPECT_EQ(res.body, "") << c.range;
        } else {
            EXPECT_EQ(res.body, "{\"error\":\"" + c.error + "\"}") << c.range;
        }
        for (auto [name, value] : {std::pair{"Cache-Control", "no-cache, no-store, must-revalidate, max-age=0"},
                                   {"Pragma", "no-cache"}, {"Expires", "0"}, {"Accept-Ranges", "bytes"},
                                   {"Access-Control-Allow-Origin", "*"}}) {
            EXPECT_EQ(res.header(name), value) << c.range << " " << name;
        }
    }
}

// An open range runs to the end of the file whatever its size; the player closes the connection
// when it wants no more.
TEST_P(Mp4Route, OpenRangeRunsToTheEndOfALargeFile) {
    const fs::path big = server().dir() / "two-gib.mp4";
    mediatest::makeSparseCopy(Clips::get().h264Mp4(), big, std::uintmax_t(2) << 30);
    const std::string ep = addEpisode(addResource({}), big.string(), 1);
    testsupport::HttpClient client(server().port());
    client.send("GET", url(ep), "", {{"Range", "bytes=1000-"}});
    auto head = client.readHead();
    ASSERT_EQ(head.status, 206);
    EXPECT_EQ(head.header("Content-Range"), "bytes 1000-2147483647/2147483648");
    EXPECT_FALSE(client.readSome().empty());
}

// ffmpeg as the player reads a browser-ready file larger than any range size through open ranges
// to its last frame, and a transcoded one as one stream from its start.
TEST_P(Mp4Route, FfmpegReadsEveryStreamToTheEnd) {
    const fs::path bigMkv = server().dir() / "big.mkv";
    mediatest::sh("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -t 12 -c:v libx264 -preset "
                  "ultrafast -qp 0 -pix_fmt yuv420p '" + bigMkv.string() + "'");
    ASSERT_GT(fs::file_size(bigMkv), 5u << 20);  // beyond what one bounded range (4 MiB) would carry
    struct Case { fs::path file; long frames; };
    for (const Case& c : {Case{bigMkv, 300}, Case{Clips::get().mpeg4Mkv(), 100}, Case{Clips::get().longMp4(), 600}}) {
        const std::string ep = addEpisode(addResource({}), c.file.string(), 1);
        setPlayVideoFormats(c.file == Clips::get().longMp4() ? std::vector<std::string>{"vp9"} : std::vector<std::string>{});
        const std::string address = "http://127.0.0.1:" + std::to_string(server().port()) + url(ep);
        auto read = testsupport::readWithFfmpeg(address);
        EXPECT_EQ(read.errors, "") << c.file;
        EXPECT_EQ(read.frames, c.frames) << c.file;
        if (c.file == bigMkv) {
            // ffprobe, which seeks through ranges, reads every packet too.
            const std::string probe = "ffprobe -v error -count_packets -select_streams v:0 -show_entries "
                                      "stream=nb_read_packets -of csv=p=0 '";
            EXPECT_EQ(mediatest::shOut(probe + address + "'"), mediatest::shOut(probe + c.file.string() + "'"));
        }
    }
    setPlayVideoFormats({});
}

// The whole file, asked without Range, goes with its length; a conditional request answers as
// for any file.
TEST_P(Mp4Route, WholeFileWithoutRange) {
    const std::string ep = addEpisode(addResource({}), Clips::get().h264Mp4().string(), 1);
    const auto size = fs::file_size(Clips::get().h264Mp4());
    auto res = get(url(ep));
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.body, readBytes(Clips::get().h264Mp4(), 0, size));
    EXPECT_EQ(res.header("Transfer-Encoding"), "");
    EXPECT_EQ(res.header("Content-Length"), std::to_string(size));
    EXPECT_EQ(res.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(res.header("Cache-Control"), "no-cache, no-store, must-revalidate, max-age=0");
    EXPECT_EQ(res.header("Content-Type"), "video/mp4");
    EXPECT_NE(res.header("Last-Modified"), "");
    EXPECT_EQ(res.header("Content-Range"), "");

    auto unchanged = get(url(ep), {{"If-Modified-Since", res.header("Last-Modified")}});
    EXPECT_EQ(unchanged.status, 304);
    EXPECT_EQ(unchanged.body, "");
}

// GStreamer (the player of GNOME desktops) asks for the whole file first: from its length it
// finds the MP4 index at the end of the file and seeks. An MP4 as ffmpeg writes it by default
// (index last), an MKV and a WebM: duration known, seekable, and the MP4 plays to its end.
TEST_P(Mp4Route, GstreamerFindsLengthDurationAndSeeks) {
    struct Case { std::string name, codecs; };
    const Case cases[] = {{"index-last.mp4", "-c:v libx264 -c:a aac"},
                          {"film.mkv", "-c:v libx264 -c:a aac"},
                          {"film.webm", "-c:v libvpx -deadline realtime -c:a libopus"}};
    for (const Case& c : cases) {
        const fs::path file = server().dir() / c.name;
        mediatest::sh("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 4 " +
                      c.codecs + " '" + file.string() + "'");
        const std::string ep = addEpisode(addResource({}), file.string(), 1);
        const std::string address = "http://127.0.0.1:" + std::to_string(server().port()) + url(ep);
        auto found = testsupport::discoverWithGstreamer(address);
        EXPECT_NEAR(found.durationSeconds, 4.0, 0.1) << c.name << "\n" << found.output;
        EXPECT_TRUE(found.seekable) << c.name << "\n" << found.output;
        if (c.name != "index-last.mp4") continue;
        auto played = testsupport::playWithGstreamer(address);
        EXPECT_EQ(played.errors, "") << c.name;
        EXPECT_TRUE(played.ended) << c.name;
        EXPECT_EQ(played.videoFrames, 100) << c.name;
        EXPECT_NEAR(played.audioSeconds, 4.0, 0.1) << c.name;
    }
}

TEST_P(Mp4Route, LookupFailuresAndMissingFile) {
    std::vector<std::string> eps;
    addResource({"", (server().dir() / "gone.mp4").string()}, &eps);
    auto missing = envelope("GET", url("no-such-episode"));
    EXPECT_EQ(missing.at("statusCode").as_int64(), 1);
    EXPECT_EQ(missing.at("msg").as_string(), "record not found");
    auto empty = envelope("GET", url(eps[0]));
    EXPECT_EQ(empty.at("statusCode").as_int64(), 2100);
    auto gone = get(url(eps[1]));
    EXPECT_EQ(gone.status, 404);
    EXPECT_EQ(gone.body, R"({"error":"File not found"})");
}

TEST_P(Mp4Route, TranscodeGivesConstrainedBaselineAndAac) {
    const std::string ep = addEpisode(addResource({}), Clips::get().mpeg4Mkv().string(), 1);
    auto res = get(url(ep));
    ASSERT_EQ(res.status, 200) << res.body.substr(0, 200);
    EXPECT_EQ(res.header("Content-Type"), "video/mp4");
    EXPECT_EQ(res.header("Content-Range"), "");
    EXPECT_EQ(res.header("Transfer-Encoding"), "chunked");
    auto top = boxes(res.body);
    ASSERT_GE(top.size(), 3u);
    EXPECT_EQ(top[0], "ftyp");
    EXPECT_TRUE(has(top, "moov"));
    EXPECT_TRUE(has(top, "moof"));

    const fs::path out = server().dir() / "transcoded.mp4";
    std::ofstream(out, std::ios::binary) << res.body;
    const std::string probe = mediatest::shOut(
        "ffprobe -v error -show_entries stream=codec_name,profile,sample_rate -of csv=p=0 '" + out.string() + "'");
    EXPECT_NE(probe.find("h264,Constrained Baseline"), std::string::npos) << probe;
    EXPECT_NE(probe.find("aac,LC,44100"), std::string::npos) << probe;
}

// AC-3 5.1 sound decodes to the layout 5.1(side), which AAC describes only with a program config
// element that browsers do not read: the transcode gives its sound as standard 5.1.
TEST_P(Mp4Route, TranscodeGivesSurroundSoundInALayoutPlayersRead) {
    const fs::path surround = server().dir() / "surround.mkv";
    mediatest::sh("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine -t 2 -c:v "
                  "libx264 -c:a ac3 -ac 6 '" + surround.string() + "'");
    const std::string ep = addEpisode(addResource({}), surround.string(), 1);
    auto res = get(url(ep));
    ASSERT_EQ(res.status, 200) << res.body.substr(0, 200);
    const fs::path out = server().dir() / "surround.mp4";
    std::ofstream(out, std::ios::binary) << res.body;
    EXPECT_EQ(mediatest::shOut("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,channel_layout "
                               "-of csv=p=0 '" + out.string() + "'"),
              "aac,6,5.1\n");
}

TEST_P(Mp4Route, TranscodeRangeHeaders) {
    const std::string ep = addEpisode(addResource({}), Clips::get().mpeg4Mkv().string(), 1);
    struct Case { std::string range; int status; std::string contentRange; };
    // a start of 0 is the whole stream, 200 without a range; a start above 0 is seconds
    for (const Case& c : {Case{"bytes=0-", 200, ""}, Case{"bytes=0-100", 200, ""}, Case{"bytes=2-", 206, "bytes 2-0/*"},
                          Case{"bytes=1-3", 206, "bytes 1-3/*"}}) {
        auto res = get(url(ep), {{"Range", c.range}});
        EXPECT_EQ(res.status, c.status) << c.range;
        EXPECT_EQ(res.header("Content-Range"), c.contentRange) << c.range;
        // a stream from the start cannot be sought in bytes: it offers no ranges
        EXPECT_EQ(res.header("Accept-Ranges"), c.status == 206 ? "bytes" : "") << c.range;
        EXPECT_EQ(boxes(res.body).at(0), "ftyp") << c.range;
    }
    auto bad = get(url(ep), {{"Range", "items=0-"}});
    EXPECT_EQ(bad.status, 500);
    EXPECT_EQ(bad.body, R"({"error":"视频转码失败: 无效的Range请求头: items=0-"})");
    auto twoParts = get(url(ep), {{"Range", "bytes=0-1-2"}});
    EXPECT_EQ(twoParts.body, R"({"error":"视频转码失败: 无效的Range格式: bytes=0-1-2"})");
}

TEST_P(Mp4Route, CodecListsChooseTheWay) {
    const std::string ep = addEpisode(addResource({}), Clips::get().hevc10().string(), 1);
    // hevc is in the built-in list: the file goes out as it is.
    auto raw = get(url(ep), {{"Range", "bytes=0-99"}});
    EXPECT_EQ(raw.status, 206);
    EXPECT_EQ(raw.body, readBytes(Clips::get().hevc10(), 0, 100));
    // Without hevc it is transcoded; 10-bit input still gives a playable stream.
    setPlayVideoFormats({"h264"});
    auto transcoded = get(url(ep));
    setPlayVideoFormats({});
    ASSERT_EQ(transcoded.status, 200);
    auto top = boxes(transcoded.body);
    EXPECT_TRUE(has(top, "moof")) << transcoded.body.size();
    EXPECT_TRUE(has(top, "mdat"));
}

// The client leaves in the middle of a transcode: ffmpeg is killed and reaped within a second,
// whether it keeps writing or has gone silent.
TEST_P(Mp4Route, DisconnectEndsTheTranscode) {
    const fs::path longMkv = server().dir() / "long.mkv";
    mediatest::sh("ffmpeg -nostdin -v error -y -stream_loop 150 -i '" + Clips::get().mpeg4Mkv().string() +
                  "' -c copy '" + longMkv.string() + "'");
    const std::string ep = addEpisode(addResource({}), longMkv.string(), 1);
    struct Case { std::string name; std::string script; std::string comm; };
    for (const Case& c : {Case{"real ffmpeg", "", "ffmpeg"},
                          Case{"silent ffmpeg", "[ \"$1\" = -version ] && exit 0\nprintf 'ftyp'\nexec sleep 60", "sleep"}}) {
        if (!c.script.empty()) localTool("ffmpeg", c.script);
        testsupport::HttpClient client(server().port());
        client.setTimeout(120s);
        client.send("GET", url(ep));
        auto head = client.readHead();
        ASSERT_EQ(head.status, 200) << c.name;
        EXPECT_FALSE(client.readSome().empty()) << c.name;
        for (auto until = std::chrono::steady_clock::now() + 2s;
             mediatest::childrenNamed(c.comm) != 1 && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(mediatest::childrenNamed(c.comm), 1) << c.name;
        client.close();
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        while (mediatest::childrenNamed(c.comm) > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        EXPECT_EQ(mediatest::childrenNamed(c.comm), 0) << c.name;
    }
    fs::remove_all(server().dir() / "ffmpeg");
}

TROVIX_DB_ENGINES(Mp4Route);

}  // namespace
