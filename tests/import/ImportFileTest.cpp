// The per-file import end to end over HTTP: covers, folder series, NFO metadata, failures.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "import/ImportFixture.h"
#include "processors/import/ImportData.h"
#include "utils/json/Serialize.h"

namespace importtest {
namespace {

namespace json = boost::json;

// The tests start from this record and override single keys. Type -1 stores a picture uncropped.
// The suffix list includes bmp so that a BMP file is picked as a candidate and its refusal can be
// seen.
json::object baseConfig() {
    return {{"videoSuffixName", {"mp4"}}, {"coverPosterSuffixName", {"jpg", "png", "bmp"}},
            {"coverPosterMatchName", {"cover", "fileName"}}, {"coverPosterType", -1},
            {"resourceNamingMode", "fileName"}};
}

class ImportFileTest : public ImportTest {
protected:
    // The check is not fatal, so the caller goes on after a failure. The whole answer is printed
    // because its code and message tell why the import failed.
    void expectOk(const json::object& answer) {
        EXPECT_TRUE(answer.at("status").as_bool()) << utils::json::serialize(answer);
    }
    // Rows are ordered by their sort number, with the path breaking ties, so the result does not
    // depend on the order in which the server lists the episodes.
    std::vector<std::string> episodeSources(const json::object& resource) {
        std::vector<std::pair<std::int64_t, std::string>> rows;
        for (const auto& e : resource.at("dramaSeries").as_array()) {
            rows.emplace_back(e.at("sort").as_int64(), text(e.at("src")));
        }
        std::sort(rows.begin(), rows.end());
        std::vector<std::string> out;
        for (auto& [sort, src] : rows) out.push_back(src);
        return out;
    }
};

// A missing video is reported inside the answer, not as an HTTP error, since call() throws on any
// status but 200.
TEST_P(ImportFileTest, MissingFileAnswersCodeOneAndCreatesNothing) {
    auto answer = import(root() / "nothing.mp4", baseConfig());
    EXPECT_FALSE(answer.at("status").as_bool());
    EXPECT_EQ(answer.at("statusCode").as_int64(), 1);
    EXPECT_EQ(text(answer.at("msg")), "文件不存在");
    EXPECT_TRUE(resources().empty());
}

TEST_P(ImportFileTest, CoverSizeAndCropModes) {
    struct Case {
        std::string name;
        std::string picture;  // beside the clip, "" for none
        int pictureWidth, pictureHeight;
        std::int64_t type, width, height;
        std::int64_t wantWidth, wantHeight;
        bool storedAsIs;      // the stored cover is the picture's bytes
        bool hasCover;
    };
    // A crop to 300 by 200 re-encodes the JPEG, while a target side of 0 leaves it whole at 640 by
    // 360. The PNG is stored untouched even though a crop is asked for, and its recorded size is
    // 200 by 200, neither its real 320 by 240 nor the target. The row without a picture records
    // the same 200 by 200.
    const std::vector<Case> cases = {
        {"JPEG kept at its size", "cover.jpg", 640, 360, -1, 300, 300, 640, 360, true, true},
        {"JPEG cropped", "cover.jpg", 640, 360, 0, 300, 200, 300, 200, false, true},
        {"JPEG with a zero target side", "cover.jpg", 640, 360, 1, 0, 200, 640, 360, true, true},
        {"PNG kept as sent", "cover.png", 320, 240, 0, 300, 200, 200, 200, true, true},
        {"no picture", "", 0, 0, 0, 300, 200, 200, 200, false, false},
    };
    // The counter names the folder and is also the expected number of resources, because earlier
    // cases stay in the files base and each case adds one.
    int n = 0;
    for (const auto& c : cases) {
        fs::path dir = root() / ("c" + std::to_string(++n));
        makeClip(dir / "film.mp4", 64, 48);
        if (!c.picture.empty()) makePicture(dir / c.picture, c.pictureWidth, c.pictureHeight);
        json::object config = baseConfig();
        config["coverPosterType"] = c.type;
        config["coverPosterWidth"] = c.width;
        config["coverPosterHeight"] = c.height;
        expectOk(import(dir / "film.mp4", config));
        ASSERT_EQ(resources().size(), static_cast<std::size_t>(n)) << c.name;
        const auto r = resourceOf(dir / "film.mp4");
        EXPECT_EQ(r.at("coverPosterWidth").as_int64(), c.wantWidth) << c.name;
        EXPECT_EQ(r.at("coverPosterHeight").as_int64(), c.wantHeight) << c.name;
        EXPECT_EQ(r.at("coverPosterMode").as_int64(), -1) << c.name;
        const std::string cover = text(r.at("coverPoster"));
        EXPECT_EQ(!cover.empty(), c.hasCover) << c.name;
        // Without a cover there is no stored file to read, so the byte and size checks below do
        // not apply.
        if (!c.hasCover) continue;
        const std::string stored = coverFile(cover);
        if (c.storedAsIs) {
            EXPECT_EQ(stored, readFile(dir / c.picture)) << c.name;
        } else {
            // A cropped cover has new bytes, so it cannot be compared with the source. It is
            // written to disk because pictureSize() measures a file.
            fs::path copy = dir / "stored.jpg";
            writeFile(copy, stored);
            EXPECT_EQ(pictureSize(copy), std::make_pair(static_cast<int>(c.wantWidth), static_cast<int>(c.wantHeight)))
                << c.name;
        }
    }
}

// No picture lies beside the clip, so with autoCreatePoster on the cover has to come from a video
// frame.
TEST_P(ImportFileTest, PosterFrameIsShrunkThenCropped) {
    struct Case {
        std::string name;
        std::int64_t type, width, height;
        int wantWidth, wantHeight;
    };
    // A 1280 by 720 frame shrunk to 400 wide is 720 * 400 / 1280 = 225 high. The second case crops
    // that 400 by 225 picture to 150 by 200, and both target sides fit inside it.
    const std::vector<Case> cases = {
        {"frame shrunk to 400 wide", -1, 0, 0, 400, 225},
        {"shrunk frame cropped", 2, 150, 200, 150, 200},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path clip = root() / ("p" + std::to_string(++n)) / "film.mp4";
        makeClip(clip, 1280, 720);
        json::object config = baseConfig();
        config["autoCreatePoster"] = true;
        config["coverPosterType"] = c.type;
        config["coverPosterWidth"] = c.width;
        config["coverPosterHeight"] = c.height;
        expectOk(import(clip, config));
        auto r = resourceOf(clip);
        EXPECT_EQ(r.at("coverPosterWidth").as_int64(), c.wantWidth) << c.name;
        EXPECT_EQ(r.at("coverPosterHeight").as_int64(), c.wantHeight) << c.name;
        EXPECT_EQ(text(r.at("definition")), "") << c.name;  // no probe asked for
        // The copy is written after the import into this case's own folder, so it cannot become a
        // cover candidate for the current or the next case.
        const fs::path stored = clip.parent_path() / "stored.jpg";
        writeFile(stored, coverFile(text(r.at("coverPoster"))));
        EXPECT_EQ(pictureSize(stored), std::make_pair(c.wantWidth, c.wantHeight)) << c.name;
    }
}

// A cover candidate that is no regular picture file of sane size inside the video's folder gives
// no cover, and reading it never blocks.
TEST_P(ImportFileTest, CoverCandidatesAreRegularFilesOfSaneSizeInTheFolder) {
    // The picture is valid and sits one level above the case folders. Its bytes also begin the
    // oversized file, so a refusal there comes from the size and not from the content.
    makePicture(root() / "outside.jpg", 32, 32);
    const std::string jpeg = readFile(root() / "outside.jpg");
    struct Case {
        std::string name;
        std::function<void(const fs::path& cover)> make;
    };
    // Opening a FIFO for reading waits for a writer that never comes, and /dev/zero has no end, so
    // a plain read would hang on either. The last file is stretched to one byte over the cap.
    const std::vector<Case> cases{
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }},
        {"a link out of the folder", [&](const fs::path& f) { fs::create_symlink(root() / "outside.jpg", f); }},
        {"larger than the picture cap", [&](const fs::path& f) {
             writeFile(f, jpeg);
             fs::resize_file(f, processors::kMaxPictureBytes + 1);
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = root() / ("h" + std::to_string(++n));
        makeClip(dir / "film.mp4", 64, 48);
        // The name matches the "cover" entry, so the candidate is really chosen and then turned
        // down. The import itself must still succeed, just without a cover.
        c.make(dir / "cover.jpg");
        expectOk(import(dir / "film.mp4", baseConfig()));
        EXPECT_EQ(text(resourceOf(dir / "film.mp4").at("coverPoster")), "") << c.name;
    }
}

// The picture is found through the "fileName" entry, as both stems are "film". Unlike an
// unreadable candidate, which only leaves the cover empty, a BMP fails the whole import with code
// 2002 and must leave no resource behind.
TEST_P(ImportFileTest, BmpCoverIsRefusedAndNothingIsImported) {
    makeClip(root() / "b" / "film.mp4", 64, 48);
    makePicture(root() / "b" / "film.bmp", 32, 32);
    auto answer = import(root() / "b" / "film.mp4", baseConfig());
    EXPECT_FALSE(answer.at("status").as_bool());
    EXPECT_EQ(answer.at("statusCode").as_int64(), 2002);
    EXPECT_TRUE(resources().empty());
}

// All clips exist from the start, yet only those imported by name become episodes: after b and c
// the series holds two rows, although a.mp4 already lies in the folder.
TEST_P(ImportFileTest, FolderBecomesASeriesAndIsRenumbered) {
    for (const char* name : {"b.mp4", "c.mp4", "a.mp4"}) makeClip(root() / "S" / name, 64, 48);
    makeClip(root() / "T" / "other.mp4", 64, 48);
    json::object config = baseConfig();
    config["folderToSeries"] = true;
    for (const char* name : {"b.mp4", "c.mp4"}) expectOk(import(root() / "S" / name, config));
    auto rows = resources();
    ASSERT_EQ(rows.size(), 1u);
    const std::string s = (root() / "S").string();
    EXPECT_EQ(episodeSources(rows[0]), (std::vector<std::string>{s + "/b.mp4", s + "/c.mp4"}));

    // With sorting on, a.mp4 moves to the front although it arrives last. The clip in the other
    // folder gets a resource of its own, which makes two in total.
    config["folderToSeriesSort"] = true;
    expectOk(import(root() / "S" / "a.mp4", config));
    expectOk(import(root() / "T" / "other.mp4", config));
    ASSERT_EQ(resources().size(), 2u);
    auto series = resourceOf(root() / "S" / "a.mp4");
    EXPECT_EQ(episodeSources(series), (std::vector<std::string>{s + "/a.mp4", s + "/b.mp4", s + "/c.mp4"}));
    // The title comes from the file that created the series, b.mp4, and renumbering does not
    // change it.
    EXPECT_EQ(text(series.at("title")), "b");
}

// Several requests for one folder race to create its series. One of them must create the resource
// and the others must join it, with no episode lost.
TEST_P(ImportFileTest, ConcurrentImportsOfOneFolderMakeOneResource) {
    constexpr int kFiles = 6;
    for (int i = 0; i < kFiles; ++i) makeClip(root() / "P" / ("e" + std::to_string(i) + ".mp4"), 64, 48);
    json::object config = baseConfig();
    config["folderToSeries"] = true;
    std::vector<std::thread> tabs;
    // The vector has its full size before the threads start, so each thread writes to its own
    // element and needs no lock. The index is captured by value because the loop variable changes
    // while the threads run. The answers are read only after all joins.
    std::vector<json::object> answers(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        tabs.emplace_back([&, i] { answers[i] = import(root() / "P" / ("e" + std::to_string(i) + ".mp4"), config); });
    }
    for (auto& t : tabs) t.join();
    for (const auto& a : answers) expectOk(a);
    auto rows = resources();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("dramaSeries").as_array().size(), static_cast<std::size_t>(kFiles));
}

TROVIX_DB_ENGINES(ImportFileTest);

}  // namespace
}  // namespace importtest
