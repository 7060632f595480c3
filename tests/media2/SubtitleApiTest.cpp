// The subtitle route over HTTP: candidates, stored and converted answers, charsets, failures.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "platform/Process.h"
#include "processors/subtitles/SubtitleCandidates.h"
#include "support/ApiServer.h"
#include "support/Database.h"

namespace fs = std::filesystem;
namespace sub = processors::subtitle;
using mediatest::encode;
using mediatest::writeFile;

namespace {

// The order of the list is the order of preference: names with the language come before names
// without it, and within each group srt, ass, ssa, vtt. A given format narrows each group to one
// name.
TEST(SubtitleCandidates, Table) {
    using V = std::vector<std::string>;
    struct Case { std::string video, lang, format; V expected; };
    // An unusable format and an unusable language differ: a format with a slash, backslash or NUL
    // leaves no candidate at all, while such a language only loses its own names, so "../zh" with
    // "srt" still gives /m/a.srt. The strings with a NUL need their explicit length, since a plain
    // literal would end at the NUL and test "srt" instead.
    const Case cases[] = {
        {"/m/a.mp4", "", "", {"/m/a.srt", "/m/a.ass", "/m/a.ssa", "/m/a.vtt"}},
        {"/m/a.mp4", "", "vtt", {"/m/a.vtt"}},
        {"/m/a.mp4", "zh", "", {"/m/a.zh.srt", "/m/a.zh.ass", "/m/a.zh.ssa", "/m/a.zh.vtt",
                                "/m/a.srt", "/m/a.ass", "/m/a.ssa", "/m/a.vtt"}},
        {"/m/a.mp4", "zh", "vtt", {"/m/a.zh.vtt", "/m/a.vtt"}},
        {"/m/a.b.mp4", "", "", {"/m/a.b.srt", "/m/a.b.ass", "/m/a.b.ssa", "/m/a.b.vtt"}},
        {"/m/noext", "", "srt", {"/m/noext.srt"}},
        {"/m/a.mp4", "", "../../x", {}},
        {"/m/a.mp4", "", "a\\b", {}},
        {"/m/a.mp4", "", std::string("srt\0x", 5), {}},
        {"/m/a.mp4", "../zh", "srt", {"/m/a.srt"}},
        {"/m/a.mp4", "z/h", "", {"/m/a.srt", "/m/a.ass", "/m/a.ssa", "/m/a.vtt"}},
        {"/m/a.mp4", std::string("z\0h", 3), "vtt", {"/m/a.vtt"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sub::SubtitleCandidates(c.video, c.lang, c.format), c.expected) << c.lang << "|" << c.format;
}

// Each test gets its own server and its own episode for films/a.mp4, while the database is shared
// by the suite. Tests put subtitles beside the video and ask for them by the episode's id.
class SubtitleApi : public ::testing::Test {
protected:
    // release() passes ownership to the raw static pointer, so TearDownTestSuite must delete it.
    // The database has to outlive each server, which SetUp builds on a reference to it.
    static void SetUpTestSuite() { database = testsupport::NewTestDatabase("sqlite3").release(); }
    static void TearDownTestSuite() { delete database; }
    void SetUp() override {
        server = std::make_unique<testsupport::ApiServer>(*database);
        dir = server->dir() / "films";
        fs::create_directories(dir);
        writeFile(dir / "a.mp4", "not really a video");
        episode = mediatest::addEpisode((dir / "a.mp4").string());
    }
    testsupport::HttpResponse get(const std::string& query = "") {
        return server->call("GET", "/api/video/subtitle/" + episode + query);
    }

    static testsupport::TestDatabase* database;
    std::unique_ptr<testsupport::ApiServer> server;
    fs::path dir;
    std::string episode;
};
// The member is declared without inline in the class, so it needs this one definition outside it.
testsupport::TestDatabase* SubtitleApi::database = nullptr;

constexpr const char* kVtt = "text/vtt; charset=utf-8";
constexpr const char* kPlain = "text/plain; charset=utf-8";
const std::string srtBody = "1\n00:00:01,000 --> 00:00:02,000\nhello\n";
// What srtBody becomes: the cue number is gone and the comma before the milliseconds is a dot.
const std::string vttOfSrt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nhello\n";

// The two files hold different cues, so the body shows which one was chosen: the srt, first in the
// order, although the vtt would need no conversion.
TEST_F(SubtitleApi, SrtWinsOverVttAndIsConverted) {
    writeFile(dir / "a.srt", srtBody);
    writeFile(dir / "a.vtt", "WEBVTT\n\n00:09.000 --> 00:10.000\nstored\n");
    auto res = get();
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), kVtt);
    EXPECT_EQ(res.body, vttOfSrt);
}

TEST_F(SubtitleApi, CandidateChoiceByQuery) {
    writeFile(dir / "a.srt", srtBody);
    writeFile(dir / "a.zh.ass",
              "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
              "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,中文\n");
    const std::string stored = "WEBVTT\n\n00:05.000 --> 00:06.000\nstored as is\n";
    writeFile(dir / "a.vtt", stored);
    fs::create_directories(dir / "a.en.srt");  // a folder is no subtitle

    struct Case { std::string query; int status; std::string body; };
    // Several rows test the fallback. With lang=en the name a.en.srt is a folder and is passed
    // over, so a.srt answers. With lang=zh&format=vtt there is no a.zh.vtt, so a.vtt answers. The
    // encoded slash in lang=..%2Fa drops only the language, but in a format it ends in 404.
    const Case cases[] = {
        {"?lang=zh", 200, "WEBVTT\n\n00:00:03.000 --> 00:00:04.000\n中文\n"},
        {"?lang=en", 200, vttOfSrt},
        {"?format=vtt", 200, stored},
        {"?lang=zh&format=vtt", 200, stored},
        {"?lang=zh&format=ass", 200, "WEBVTT\n\n00:00:03.000 --> 00:00:04.000\n中文\n"},
        {"?format=..%2F..%2Fx", 404, R"({"error":"Subtitle file not found"})"},
        {"?format=srt%00", 404, R"({"error":"Subtitle file not found"})"},
        {"?lang=..%2Fa&format=srt", 200, vttOfSrt},
        {"?format=ssa", 404, R"({"error":"Subtitle file not found"})"},
    };
    for (const auto& c : cases) {
        auto res = get(c.query);
        EXPECT_EQ(res.status, c.status) << c.query;
        EXPECT_EQ(res.body, c.body) << c.query;
    }
}

// The NOTE block and the short times show which way the file went. Conversion drops the note and
// writes 00:01.000 as 00:00:01.000; a stored answer keeps both as they are. The extension VTT is
// converted, and only vtt is sent as stored.
TEST_F(SubtitleApi, StoredVttOnlyForExactLowerCaseExtension) {
    const std::string upper = "WEBVTT\n\nNOTE kept out\n\n00:01.000 --> 00:02.000\nupper\n";
    writeFile(dir / "a.VTT", upper);
    auto res = get("?format=VTT");
    EXPECT_EQ(res.header("Content-Type"), kVtt);
    EXPECT_EQ(res.body, "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nupper\n");

    writeFile(dir / "a.vtt", upper);
    res = get("?format=vtt");
    EXPECT_EQ(res.body, upper);
    EXPECT_FALSE(res.header("Last-Modified").empty());
    // A byte range includes both ends, so 0-5 is six bytes, the word WEBVTT. Only the stored
    // answer is asked for a range here.
    auto range = server->call("GET", "/api/video/subtitle/" + episode + "?format=vtt", "", {{"Range", "bytes=0-5"}});
    EXPECT_EQ(range.status, 206);
    EXPECT_EQ(range.body, "WEBVTT");
}

// Two different outcomes of the reader lead to the same answer: a text with no cue reads as an
// empty document, and a bad time such as 00:00:zz makes the read fail. In both cases the client
// gets the file's own bytes with status 200, not an error.
TEST_F(SubtitleApi, UnreadableOrCueLessSubtitleGoesOutAsPlainText) {
    const std::string cueLess = "this is not\na subtitle\n";
    writeFile(dir / "a.srt", cueLess);
    auto res = get();
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), kPlain);
    EXPECT_EQ(res.body, cueLess);

    const std::string broken = "1\n00:00:zz,000 --> 00:00:02,000\nx\n";
    writeFile(dir / "a.srt", broken);
    res = get();
    EXPECT_EQ(res.header("Content-Type"), kPlain);
    EXPECT_EQ(res.body, broken);
}

// An event with a negative start leaves the other events converted, not the whole file unread.
TEST_F(SubtitleApi, AssWithANegativeStartIsConverted) {
    // The first event starts almost two hours before the video, so its start becomes 00:00:00.000
    // while its end stays at one minute.
    writeFile(dir / "a.ass",
              "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
              "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
              "Dialogue: 0,-1:59:54.93,0:01:00.00,Default,,0,0,0,,shifted\n"
              "Dialogue: 0,0:01:01.00,0:01:02.00,Default,,0,0,0,,next\n");
    auto res = get();
    EXPECT_EQ(res.header("Content-Type"), kVtt);
    EXPECT_EQ(res.body, "WEBVTT\n\n00:00:00.000 --> 00:01:00.000\nshifted\n\n00:01:01.000 --> 00:01:02.000\nnext\n");
}

TEST_F(SubtitleApi, CharsetsAreDecoded) {
    const std::string simplified = "第一行中文字幕，用来检测编码是否正确。\n第二行：我们今天去看电影，然后一起吃晚饭。";
    const std::string traditional = "第一行中文字幕，用來檢測編碼是否正確。\n第二行：我們今天去看電影，然後一起吃晚飯。";
    struct Case { std::string charset, text, bom; };
    // The bom column is the mark in UTF-8. It goes through encode with the text, so it comes out
    // as FF FE for UTF-16LE and FE FF for UTF-16BE. The expected body has no mark in any row.
    const Case cases[] = {
        {"GBK", simplified, ""},
        {"BIG5", traditional, ""},
        {"UTF-16LE", simplified, "\xEF\xBB\xBF"},
        {"UTF-16BE", traditional, "\xEF\xBB\xBF"},
        {"UTF-8", simplified, "\xEF\xBB\xBF"},
    };
    for (const auto& c : cases) {
        // writeFile truncates, so each case replaces the a.srt of the one before.
        writeFile(dir / "a.srt", encode(c.bom + "1\n00:00:01,000 --> 00:00:04,000\n" + c.text + "\n", c.charset));
        auto res = get();
        EXPECT_EQ(res.header("Content-Type"), kVtt) << c.charset;
        EXPECT_EQ(res.body, "WEBVTT\n\n00:00:01.000 --> 00:00:04.000\n" + c.text + "\n") << c.charset;
    }
}

// Debian's ffmpeg has the libzvbi teletext decoder but no teletext encoder: only a transport
// stream without teletext can be made here. It is no subtitle, so it goes out as it is.
TEST_F(SubtitleApi, TransportStreamWithoutTeletextGoesOutAsPlainText) {
    auto made = platform::run({"ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc2=duration=1:size=64x48", "-f",
                                          "mpegts", (dir / "a.ts").string()}, nullptr});
    // Without ffmpeg there is no file to ask for, so the test stops here.
    ASSERT_TRUE(made.ok() && made->ok());
    auto res = get("?format=ts");
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.header("Content-Type"), kPlain);
    EXPECT_EQ(res.body, mediatest::readFile(dir / "a.ts"));
}

// The three failures have different shapes. A known episode with no subtitle file gives a real 404
// with an error body; an unknown episode and an episode with an empty source are reported by
// statusCode in a JSON envelope, 1 and 2100.
TEST_F(SubtitleApi, MissingSubtitleAndMissingEpisode) {
    auto res = get();
    EXPECT_EQ(res.status, 404);
    EXPECT_EQ(res.body, R"({"error":"Subtitle file not found"})");
    auto none = testsupport::ApiServer::json(server->call("GET", "/api/video/subtitle/nosuchepisode0000000"));
    EXPECT_EQ(none.at("statusCode"), 1);
    EXPECT_EQ(none.at("msg"), "record not found");
    auto empty = testsupport::ApiServer::json(server->call("GET", "/api/video/subtitle/" + mediatest::addEpisode("")));
    EXPECT_EQ(empty.at("statusCode"), 2100);
}

}  // namespace
