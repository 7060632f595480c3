// The media routes of the built trovix_server under HEAD (the head GET would give, without
// starting ffmpeg or a key-frame scan), a Range with a stale If-Range, and bad input answered as
// bad input: a page number past counting and an episode whose source is a folder.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "support/HttpClient.h"
#include "support/ServerProcess.h"

namespace {

namespace fs = std::filesystem;
using testsupport::HttpClient;
using testsupport::HttpResponse;

// Returns void because ASSERT_EQ leaves its function with a plain return. A command that exits
// with anything but 0 is recorded as a fatal failure with the command as its text, and gtest then
// skips the test body when this happened during SetUp.
void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The standard output of a shell command.
std::string output(const std::string& command) {
    // Stays empty when the pipe cannot be opened. The exit status that pclose returns is dropped,
    // so a caller has to judge the command by the text it printed.
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// Every test gets a fresh server, its own working folder and one resource with three episodes: an
// MP4, an AVI and a folder of pictures. The tests tell them apart by the ids that SetUp reads
// back.
class MediaProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path dir = proc.dir();
        // The server's own ffmpeg (found before PATH): it notes every run but the lookup's check.
        fs::create_directories(dir / "ffmpeg");
        // For the arguments "-version" the script logs nothing, while "-i x" adds one line to the
        // log; both then go on to the ffmpeg on PATH. The stream is a temporary, so the script is
        // written and closed before its permissions change.
        std::ofstream(dir / "ffmpeg" / "ffmpeg") << "#!/bin/sh\n[ \"$1\" = -version ] || echo \"$*\" >> '"
                                                 << (dir / "ffmpeg-runs.log").string() << "'\nexec ffmpeg \"$@\"\n";
        // A file made by ofstream has no execute bit, and without one the server could not run the
        // script.
        fs::permissions(dir / "ffmpeg" / "ffmpeg", fs::perms::owner_all);

        // The lavfi sources never end by themselves, so -t 2 is what finishes the clip: 2 seconds
        // at 25 frames give 50 frames. These commands take ffmpeg from PATH, not the logging
        // script, so they leave no trace in the log.
        const std::string lavfi = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 "
                                  "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 ";
        played = dir / "played.mp4";
        transcoded = dir / "transcoded.avi";
        pictures = dir / "pictures";
        run(lavfi + "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart " + played.string());
        run(lavfi + "-c:v mpeg4 -c:a libmp3lame " + transcoded.string());
        fs::create_directories(pictures);
        run("ffmpeg -nostdin -v error -y -f lavfi -i color=c=red:size=16x16 -frames:v 1 " + (pictures / "a.jpg").string());

        // The port has to be known before the configuration is written, and the configuration has
        // to exist before the start. The requests below need the port to be open.
        port = testsupport::FreePort();
        proc.writeConfig(testsupport::MinimalConfigYaml(port));
        proc.start();
        ASSERT_TRUE(testsupport::WaitForPort(port)) << proc.stdoutText() << proc.stderrText();

        // The array is taken out of the parsed value by auto; a reference would outlive the
        // temporary it points into.
        auto bases = boost::json::parse(get("/api/app/data").body).at("data").at("filesBases").as_array();
        ASSERT_FALSE(bases.empty());
        const std::string base(bases[0].at("id").as_string());
        boost::json::array episodes;
        // This order is a contract: the ids in the answer are read back by position, 0 for the
        // MP4, 1 for the AVI and 2 for the folder.
        for (const fs::path* src : {&played, &transcoded, &pictures}) episodes.push_back(boost::json::object{{"src", src->string()}});
        // The title "t" is what the bad input test later looks for on the first page of the
        // listing.
        const boost::json::object resource{{"resource", {{"filesBases_id", base}, {"mode", "movies"}, {"title", "t"}}},
                                           {"dramaSeries", episodes}};
        auto created = HttpClient(port16()).request("POST", "/api/resource/create", boost::json::serialize(resource),
                                                    {{"Content-Type", "application/json"}});
        auto ids = boost::json::parse(created.body).at("data").at("dramaSeries").as_array();
        // Checked before the indexing below, so a refused or shortened answer fails with its body
        // shown.
        ASSERT_EQ(ids.size(), 3u) << created.body;
        playedEp = std::string(ids[0].at("id").as_string());
        transcodedEp = std::string(ids[1].at("id").as_string());
        picturesEp = std::string(ids[2].at("id").as_string());
    }

    unsigned short port16() const { return static_cast<unsigned short>(port); }
    // Opens a new client for each call, so these requests share no connection. A test about
    // connection reuse has to keep its own HttpClient.
    HttpResponse get(const std::string& target, const http::Headers& headers = {}) {
        return HttpClient(port16()).request("GET", target, "", headers);
    }
    // The name at the end is v.mp4 whatever the source is; the AVI and the folder are asked for in
    // the same way.
    static std::string mp4(const std::string& episode) { return "/api/video/mp4/" + episode + "/v.mp4"; }
    // The log is never removed during a test, so this tells whether ffmpeg ran at any time since
    // the server started. A check that it did not run must come before the first request that may
    // run it.
    bool ffmpegRan() const { return fs::exists(proc.dir() / "ffmpeg-runs.log"); }

    testsupport::ServerProcess proc;
    int port = 0;
    fs::path played, transcoded, pictures;
    std::string playedEp, transcodedEp, picturesEp;
};

TEST_F(MediaProgram, CurlAsksHeadOfAFileEpisodeAndLearnsItsLengthWithoutItsBytes) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The HEAD, then a GET on the same connection: a body after the head would spoil the second answer.
    const std::string data = (proc.dir() / "app-data.json").string();
    // --next ends the options of the first transfer, so -I does not reach the second. Its body
    // goes to a file, which leaves only the head and the -w text in the output.
    const std::string out = output("curl -s -I " + base + mp4(playedEp) + " --next -s -o " + data +
                                   " -w 'next %{http_code} connects %{num_connects}' " + base + "/api/app/data");
    EXPECT_NE(out.find("HTTP/1.1 200"), std::string::npos) << out;
    // The closing \r\n pins the whole number; without it 123 would also match 1234.
    EXPECT_NE(out.find("Content-Length: " + std::to_string(fs::file_size(played)) + "\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Accept-Ranges: bytes\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Last-Modified: "), std::string::npos) << out;
    // Zero new connections means curl could reuse the first one after the HEAD.
    EXPECT_NE(out.find("next 200 connects 0"), std::string::npos) << out;
    std::ifstream in(data);
    EXPECT_NO_THROW(boost::json::parse(std::string(std::istreambuf_iterator<char>(in), {})));
}

TEST_F(MediaProgram, HeadGivesTheHeadOfGetAndStartsNoFfmpegNorScan) {
    struct Case {
        std::string what, target;
        http::Headers headers;
    };
    const std::string segment = "/api/hls_video/" + transcodedEp + "/0.000/1.000";
    const std::vector<Case> cases{
        {"file", mp4(playedEp), {}},
        {"file range", mp4(playedEp), {{"Range", "bytes=0-99"}}},
        {"transcode", mp4(transcodedEp), {}},
        {"transcode from second 1", mp4(transcodedEp), {{"Range", "bytes=1-"}}},
        {"playlist", "/api/video/m3u8/" + transcodedEp + "/v.m3u8", {}},
        {"segment", segment, {}},
        {"application data", "/api/app/data", {}},
        {"picture", "/api/files/image/" + picturesEp + "/YS5qcGc=", {}},
    };
    // One connection for every HEAD: a body sent after any head would break the next answer.
    HttpClient client(port16());
    client.setKeepAlive(true);
    std::vector<HttpResponse> heads;
    for (const Case& c : cases) {
        heads.push_back(client.request("HEAD", c.target, "", c.headers));
        EXPECT_TRUE(heads.back().body.empty()) << c.what;
    }
    EXPECT_EQ(client.request("GET", "/api/app/data").status, 200);
    // This and the next check stand before the loop of GETs, which does start ffmpeg.
    EXPECT_FALSE(ffmpegRan());
    EXPECT_FALSE(fs::exists(transcoded.string() + ".m3u8"));  // the key-frame scan would have written it

    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const HttpResponse whole = get(cases[i].target, cases[i].headers);
        const HttpResponse& head = heads[i];
        EXPECT_EQ(head.status, whole.status) << whole.body.substr(0, 200);
        // Without this, two equal errors such as 404 and 404 would pass as agreement. Both 200 and
        // 206 divide to 2.
        EXPECT_EQ(whole.status / 100, 2);
        for (const char* name : {"Content-Type", "Content-Range", "Accept-Ranges", "Last-Modified"})
            EXPECT_EQ(head.header(name), whole.header(name)) << name;
        // A HEAD may leave the length out, for instance when it is not known before transcoding.
        if (!head.header("Content-Length").empty()) {  // a length told is the length GET sends
            EXPECT_EQ(head.header("Content-Length"), whole.header("Content-Length"));
        }
    }
    // Shows that the log really records runs; otherwise the earlier check that nothing ran would
    // prove nothing.
    EXPECT_TRUE(ffmpegRan());  // the GETs ran it through the same ffmpeg
}

TEST_F(MediaProgram, ARangeWithAStaleIfRangeGetsTheWholeFile) {
    const std::string lastModified = HttpClient(port16()).request("HEAD", mp4(playedEp)).header("Last-Modified");
    ASSERT_FALSE(lastModified.empty());
    const std::string size = std::to_string(fs::file_size(played));
    struct Case {
        std::string ifRange;
        int status;
        std::size_t length;
    };
    // The range 0-99 includes both ends, so it is 100 bytes. It is honoured only when If-Range
    // carries the file's own date; an older date or a foreign tag gives the full file with 200.
    const Case cases[]{
        {lastModified, 206, 100},
        {"Thu, 01 Jan 2015 00:00:00 GMT", 200, fs::file_size(played)},
        {"\"an-old-tag\"", 200, fs::file_size(played)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifRange);
        auto res = get(mp4(playedEp), {{"Range", "bytes=0-99"}, {"If-Range", c.ifRange}});
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body.size(), c.length);
        // Content-Range has to be present with 206 and absent with 200.
        EXPECT_EQ(res.header("Content-Range").empty(), c.status == 200);
    }
}

TEST_F(MediaProgram, BadInputIsAnsweredAsBadInput) {
    const std::string firstPage = get("/api/tvbox/sites/videos?pg=1").body;
    ASSERT_NE(firstPage.find(R"("vod_name":"t")"), std::string::npos) << firstPage;  // the page lists the resource
    struct Case {
        std::string what, target;
        int status;
        std::string body;  // the whole body, or a part of it
        bool whole;
    };
    // The first number is the largest signed 64-bit value. The second still fits in 64 bits, but
    // ten times it does not. Both are expected to give exactly the bytes of page 1.
    const std::vector<Case> cases{
        {"largest page", "/api/tvbox/sites/videos?pg=9223372036854775807", 200, firstPage, true},
        {"page past counting", "/api/tvbox/sites/videos?pg=999999999999999999", 200, firstPage, true},
        {"a folder played as a video", mp4(picturesEp), 404, R"("statusCode":2101,"msg":"路径源错误")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto res = get(c.target);
        EXPECT_EQ(res.status, c.status) << res.body.substr(0, 300);
        // The page cases compare the full body, while the folder case looks only for the code and
        // message inside it.
        if (c.whole) {
            EXPECT_EQ(res.body, c.body);
        } else {
            EXPECT_NE(res.body.find(c.body), std::string::npos) << res.body;
        }
    }
    EXPECT_FALSE(ffmpegRan());  // a folder is not handed to ffmpeg
}

}  // namespace
