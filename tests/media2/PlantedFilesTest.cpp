// Files planted where the server looks for a file by name (a subtitle or a playlist beside a
// video, a picture in a picture folder): a link leading out of the folder, a FIFO, a device or a
// file larger than any real one is never read or sent, and nothing blocks on it.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "processors/subtitles/SubtitleCandidates.h"
#include "support/ApiServer.h"
#include "support/Database.h"

namespace fs = std::filesystem;
using mediatest::writeFile;

namespace {

const std::string kSecret = "the secret outside the folder";

// One way of planting something at a path; `outside` is a file beside the folder.
struct Plant {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& outside)> make;
};

const std::vector<Plant>& plants() {
    static const std::vector<Plant> all = {
        {"absolute link out", [](const fs::path& at, const fs::path& outside) { fs::create_symlink(outside, at); }},
        {"relative link out",
         [](const fs::path& at, const fs::path& outside) {
             fs::create_symlink(fs::relative(outside, at.parent_path()), at);
         }},
        {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"link to a device", [](const fs::path& at, const fs::path&) { fs::create_symlink("/dev/null", at); }},
        {"folder", [](const fs::path& at, const fs::path&) { fs::create_directories(at); }},
        {"huge file",
         [](const fs::path& at, const fs::path&) {
             writeFile(at, "");
             fs::resize_file(at, processors::subtitle::kMaxSubtitleBytes + 1);  // sparse
         }},
    };
    return all;
}

class PlantedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { database = testsupport::NewTestDatabase("sqlite3").release(); }
    static void TearDownTestSuite() { delete database; }
    void SetUp() override {
        server = std::make_unique<testsupport::ApiServer>(*database);
        outside = server->dir() / "secret.txt";
        writeFile(outside, kSecret);
    }
    // A fresh folder with a video a.mp4 and its episode.
    std::string freshVideo(const std::string& folder) {
        dir = server->dir() / folder;
        writeFile(dir / "a.mp4", "not really a video");
        return mediatest::addEpisode((dir / "a.mp4").string());
    }

    static inline testsupport::TestDatabase* database = nullptr;
    std::unique_ptr<testsupport::ApiServer> server;
    fs::path outside, dir;
};

TEST_F(PlantedFiles, SubtitleCandidateThatIsNoRegularFileInsideIsSkipped) {
    int n = 0;
    for (const auto& plant : plants()) {
        const std::string episode = freshVideo("films" + std::to_string(n++));
        plant.make(dir / "a.srt", outside);
        const std::string target = "/api/video/subtitle/" + episode;
        auto alone = server->call("GET", target);
        EXPECT_EQ(alone.status, 404) << plant.what;
        EXPECT_EQ(alone.body, R"({"error":"Subtitle file not found"})") << plant.what;
        // A real subtitle later in the order is found instead.
        writeFile(dir / "a.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\nreal\n");
        auto next = server->call("GET", target);
        EXPECT_EQ(next.status, 200) << plant.what;
        EXPECT_EQ(next.body, "WEBVTT\n\n00:01.000 --> 00:02.000\nreal\n") << plant.what;
    }
}

TEST_F(PlantedFiles, SubtitleLinkInsideTheFolderIsRead) {
    const std::string episode = freshVideo("films");
    writeFile(dir / "subs" / "real.vtt", "WEBVTT\n\n00:01.000 --> 00:02.000\ninside\n");
    fs::create_symlink("subs/real.vtt", dir / "a.vtt");
    auto res = server->call("GET", "/api/video/subtitle/" + episode);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "WEBVTT\n\n00:01.000 --> 00:02.000\ninside\n");
}

TEST_F(PlantedFiles, StoredPlaylistThatIsNoRegularFileInsideFailsTheRequest) {
    int n = 0;
    for (const auto& plant : plants()) {
        if (std::string(plant.what) == "folder") continue;  // a folder cannot be read as a file anyway
        const std::string episode = freshVideo("films" + std::to_string(n++));
        plant.make(dir / "a.mp4.m3u8", outside);
        auto res = server->call("GET", "/api/video/m3u8/" + episode + "/v.m3u8");
        EXPECT_EQ(res.status, 200) << plant.what;
        auto env = testsupport::ApiServer::json(res);
        EXPECT_EQ(env.at("statusCode"), 1) << plant.what;
        EXPECT_EQ(std::string(env.at("msg").as_string()).rfind("读取m3u8文件失败: ", 0), 0u) << plant.what << env;
        EXPECT_EQ(res.body.find(kSecret), std::string::npos) << plant.what;
    }
    const std::string episode = freshVideo("inside");
    writeFile(dir / "lists" / "a.m3u8", "#EXTM3U\nstored\n");
    fs::create_symlink("lists/a.m3u8", dir / "a.mp4.m3u8");
    EXPECT_EQ(server->call("GET", "/api/video/m3u8/" + episode + "/v.m3u8").body, "#EXTM3U\nstored\n");
}

TEST_F(PlantedFiles, PictureFolderSendsRegularFilesInsideOnly) {
    const fs::path folder = server->dir() / "db" / "resCoverPoster" / "base1";
    writeFile(folder / "real.jpg", "jpeg bytes");
    fs::create_symlink("real.jpg", folder / "inside.jpg");
    auto real = server->call("GET", "/api/resCoverPoster/base1/inside.jpg");
    EXPECT_EQ(real.status, 200);
    EXPECT_EQ(real.body, "jpeg bytes");
    EXPECT_EQ(real.header("Content-Type"), "image/jpeg");
    int n = 0;
    for (const auto& plant : plants()) {
        if (std::string(plant.what) == "huge file") continue;  // sent as it is read, never held whole
        const std::string name = "planted" + std::to_string(n++) + ".jpg";
        plant.make(folder / name, outside);
        auto res = server->call("GET", "/api/resCoverPoster/base1/" + name);
        EXPECT_EQ(res.status, 404) << plant.what;
        EXPECT_EQ(res.body.find(kSecret), std::string::npos) << plant.what;
    }
}

}  // namespace
