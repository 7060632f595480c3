// Cover choice and naming modes: the pure rules, as tables.
#include <gtest/gtest.h>

#include <set>

#include "processors/import/ImportData.h"

namespace importtest {
namespace {

using processors::ImportData;

// Every row runs with the random pick switched off, so an empty result means that no picture
// matched. The base name has dots of its own: "/f/Blue.Sea.2020.png" matches it only if just the
// last extension is cut.
TEST(CoverChoice, ByNameFuzzyAndFallback) {
    struct Case {
        std::string name;
        std::vector<std::string> pictures;
        std::vector<std::string> matchNames;
        bool fuzzy;
        std::string chosen;
    };
    const std::string base = "Blue.Sea.2020";
    // Entries are the outer order. In the first row "cover" is tried on both pictures before
    // "fileName" is looked at, so the second picture wins. Fuzzy matching works in both
    // directions, which is why "poster" finds both "movie-poster" and "post".
    const std::vector<Case> cases = {
        {"an earlier entry beats an earlier picture", {"/f/Blue.Sea.2020.jpg", "/f/cover.jpg"}, {"cover", "fileName"}, false, "/f/cover.jpg"},
        {"fileName stands for the base name", {"/f/a.jpg", "/f/Blue.Sea.2020.png"}, {"fileName"}, false, "/f/Blue.Sea.2020.png"},
        {"strict mode keeps case", {"/f/Cover.jpg"}, {"cover"}, false, ""},
        {"fuzzy: picture contains the entry", {"/f/a.jpg", "/f/movie-poster.png"}, {"poster"}, true, "/f/movie-poster.png"},
        {"fuzzy: entry contains the picture", {"/f/post.jpg"}, {"poster"}, true, "/f/post.jpg"},
        {"fuzzy: an empty entry takes the first", {"/f/x.jpg", "/f/y.jpg"}, {""}, true, "/f/x.jpg"},
        {"no entries: the base name", {"/f/x.jpg", "/f/Blue.Sea.2020.jpg"}, {}, false, "/f/Blue.Sea.2020.jpg"},
        {"no entries, no match", {"/f/x.jpg"}, {}, false, ""},
        {"no pictures", {}, {"cover"}, true, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportData::findCoverPoster(c.pictures, base, c.matchNames, c.fuzzy, false), c.chosen) << c.name;
    }
}

TEST(CoverChoice, RandomPictureWhenNothingMatches) {
    const std::vector<std::string> pictures = {"/f/a.jpg", "/f/b.jpg", "/f/c.jpg"};
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string chosen = ImportData::findCoverPoster(pictures, "film", {"cover"}, false, true);
        // A pick must be one of the given paths. The assertion stops at the first stranger, before
        // it can count towards the variety checked below.
        ASSERT_NE(std::find(pictures.begin(), pictures.end(), chosen), pictures.end()) << chosen;
        seen.insert(chosen);
    }
    EXPECT_GT(seen.size(), 1u);  // the clock's nanoseconds vary between calls
    // The random pick has nothing to choose from here and must answer with an empty string. In the
    // next check the base name matches, so the random pick must not be reached.
    EXPECT_EQ(ImportData::findCoverPoster({}, "film", {}, false, true), "");
    EXPECT_EQ(ImportData::findCoverPoster({"/f/film.jpg", "/f/b.jpg"}, "film", {}, false, true), "/f/film.jpg");
}

TEST(NamingModes, TitleFromThePath) {
    struct Case {
        std::string mode;
        std::string path;
        std::string title;
    };
    // "dirFileName" joins folder and stem without a separator, so Sea and Blue.Sea.2020 give
    // SeaBlue.Sea.2020. Mode names are case-sensitive: "DirName" falls back to the file name, as
    // the empty mode does. Backslashes separate folders too, whatever platform the test runs on.
    const std::vector<Case> cases = {
        {"fileName", "D:/films/Sea/Blue.Sea.2020.mkv", "Blue.Sea.2020"},
        {"dirName", "D:/films/Sea/Blue.Sea.2020.mkv", "Sea"},
        {"dirFileName", "D:/films/Sea/Blue.Sea.2020.mkv", "SeaBlue.Sea.2020"},
        {"fullPathName", "D:/films/Sea/Blue.Sea.2020.mkv", "D:/films/Sea/Blue.Sea.2020.mkv"},
        {"", "/srv/films/a.b.mp4", "a.b"},
        {"DirName", "/srv/films/a.b.mp4", "a.b"},
        {"dirName", "C:\\films\\x\\a.mp4", "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(ImportData::resourceTitle(c.mode, c.path), c.title) << c.mode << " " << c.path;
}

}  // namespace
}  // namespace importtest
