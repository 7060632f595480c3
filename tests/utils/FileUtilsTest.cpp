/*
 * Exercises the file helpers: listing by extension, sorting, splitting and cleaning paths, and
 * comparing folders. The FileUtils tests work on real files in a temporary folder that is made
 * before each test and deleted after it; touch() creates files there and dir() names them. The
 * FilePaths tests only pass strings and need nothing on disk. Many expectations fix the exact
 * order and spelling of the returned paths.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "utils/File.h"

namespace fs = std::filesystem;

namespace {

class FileUtils : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/trovix-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }

    // Creates missing parent folders too. An mtime of 0 means "leave the time of creation", so
    // that value can't be used as a file time here.
    std::string touch(const std::string& rel, std::time_t mtime = 0) {
        fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
        if (mtime != 0) {
            struct timespec ts[2] = {{mtime, 0}, {mtime, 0}};
            ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
        }
        return p.string();
    }
    // With an empty `rel` the result ends in a separator, because joining a path with an empty one
    // appends it. Tests that list dir() therefore also pass a trailing slash.
    std::string dir(const std::string& rel = "") const { return (root / rel).string(); }

    fs::path root;
};

using List = std::vector<std::string>;

TEST_F(FileUtils, ExtensionsMatchWithoutCaseAndOnce) {
    touch("a.mp4");
    touch("b.Mp4");
    touch("C.MP4");
    touch("d.mkv");
    touch("e.mp4.txt");
    // The extension may be given with or without its dot and in any case. The second list names
    // the same extension twice, and each file must still appear once.
    for (List exts : {List{"MP4"}, List{".mp4", "mp4"}}) {
        for (bool recursive : {true, false}) {
            auto r = utils::GetFilesByExtensions({dir()}, exts, recursive);
            ASSERT_TRUE(r.ok()) << r.error().text();
            // Names sort by byte value, so the capital C comes before a and b.
            EXPECT_EQ(*r, (List{dir("C.MP4"), dir("a.mp4"), dir("b.Mp4")})) << recursive;
        }
    }
}

TEST_F(FileUtils, RecursiveWalkEntersFoldersInNameOrder) {
    touch("a/z.mp4");
    touch("a/sub/y.mp4");
    touch("b.mp4");
    touch("c/x.MP4");
    auto r = utils::GetFilesByExtensions({dir()}, {"mp4"}, true);
    ASSERT_TRUE(r.ok());
    // Folders and files are ordered together at each level: "sub" sorts before "z.mp4", and the
    // whole of "a" comes before "b.mp4".
    EXPECT_EQ(*r, (List{dir("a/sub/y.mp4"), dir("a/z.mp4"), dir("b.mp4"), dir("c/x.MP4")}));

    auto flat = utils::GetFilesByExtensions({dir()}, {"mp4"}, false);
    ASSERT_TRUE(flat.ok());
    EXPECT_EQ(*flat, List{dir("b.mp4")});
}

TEST_F(FileUtils, TrailingSeparatorGivesNoDoubledSeparator) {
    touch("films/x.mp4");
    for (bool recursive : {true, false}) {
        auto r = utils::GetFilesByExtensions({dir("films") + "/"}, {"mp4"}, recursive);
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(*r, List{dir("films") + "/x.mp4"});
    }
}

TEST_F(FileUtils, AnyMissingFolderFailsTheWholeCall) {
    touch("one/a.mp4");
    touch("two/b.mp4");
    for (bool recursive : {true, false}) {
        // The missing folder stands between two good ones, so files already found must not come
        // back as a partial success.
        auto r = utils::GetFilesByExtensions({dir("one"), dir("missing"), dir("two")}, {"mp4"}, recursive);
        EXPECT_FALSE(r.ok());
    }
}

TEST_F(FileUtils, AGivenFileIsTestedWhenRecursiveAndFailsWhenFlat) {
    std::string file = touch("a.mp4");
    auto r = utils::GetFilesByExtensions({file}, {"mp4"}, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, List{file});
    // A flat listing has to read its argument as a folder, which a plain file isn't.
    EXPECT_FALSE(utils::GetFilesByExtensions({file}, {"mp4"}, false).ok());
}

TEST_F(FileUtils, FolderGivenTwiceListsItsFilesTwiceAndEmptyInputsGiveNothing) {
    touch("a.mp4");
    auto r = utils::GetFilesByExtensions({dir(), dir()}, {"mp4"}, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->size(), 2u);
    EXPECT_TRUE(utils::GetFilesByExtensions({}, {"mp4"}, true)->empty());
    // With no extensions nothing can match, so the missing folder isn't reported here, unlike in
    // the test above where an extension was given.
    EXPECT_TRUE(utils::GetFilesByExtensions({dir("missing")}, {}, true)->empty());
}

TEST_F(FileUtils, EmptyExtensionMatchesNamesEndingInDot) {
    touch("odd.");
    touch("plain");
    // An empty extension still gets its dot, so the name must end in "." and "plain" doesn't
    // match.
    auto r = utils::GetFilesByExtensions({dir()}, {""}, false);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, List{dir("odd.")});
}

TEST_F(FileUtils, LinksBelowTheFolderAreNotFollowed) {
    // The real folder lies outside the walked one, so in.mp4 could be reached only through the
    // link.
    touch("real/in.mp4");
    fs::create_directories(root / "walk");
    fs::create_directory_symlink(root / "real", root / "walk" / "link");
    auto r = utils::GetFilesByExtensions({dir("walk")}, {"mp4"}, true);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->empty());
}

TEST_F(FileUtils, SortOrders) {
    // The times give the order b (1000), c (2000), a (3000), which differs from the order of the
    // names.
    std::string a = touch("a.mp4", 3000), b = touch("b.mp4", 1000), c = touch("c.mp4", 2000);
    std::string gone = dir("gone.mp4");
    // Both time orders leave out a file that doesn't exist, and a path given twice comes back
    // once. The unknown order 7 returns the list as it was.
    struct Case {
        int order;
        List in, want;
    } cases[] = {
        {utils::FileNameAsc, {c, a, b}, {a, b, c}},
        {utils::FileNameDesc, {a, c, b}, {c, b, a}},
        {utils::FileTimeAsc, {a, gone, b, c}, {b, c, a}},
        {utils::FileTimeDesc, {a, b, gone, c}, {a, c, b}},
        {utils::FileTimeAsc, {a, a, b}, {b, a}},
        {7, {c, a, b}, {c, a, b}},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(utils::SortFilesByOrder(k.in, k.order), k.want) << "order " << k.order;
    }
}

struct PathCase {
    std::string in, want;
};

TEST(FilePaths, FileNameWithAndWithoutExtension) {
    // Backslashes count as separators and trailing separators are dropped before the last element
    // is taken. Only the part from the last dot on is cut, so "a.tar.gz" gives "a.tar" and ".nfo"
    // gives an empty name.
    struct Case {
        std::string in;
        std::string with, without;
    } cases[] = {
        {"C:\\films\\movie.part1.MP4", "movie.part1.MP4", "movie.part1"},
        {"/srv/films/a.tar.gz", "a.tar.gz", "a.tar"},
        {"/srv/.nfo", ".nfo", ""},
        {"/srv/films/", "films", "films"},
        {"C:/films\\x/", "x", "x"},
        {"name", "name", "name"},
        {"", ".", "."},
        {"///", "/", "/"},
        {"C:\\", "/", "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utils::GetFileNameFromPath(c.in, true), c.with) << c.in;
        EXPECT_EQ(utils::GetFileNameFromPath(c.in, false), c.without) << c.in;
    }
}

TEST(FilePaths, DirPathAndDirName) {
    PathCase dirPaths[] = {
        {"C:\\films\\a.mp4", "C:/films"}, {"C:\\a.mp4", "C:/"},   {"a.mp4", "."},
        {"/srv//films/./x/../a.mp4", "/srv/films"}, {"/a.mp4", "/"}, {"films\\sub\\a.mp4", "films/sub"},
    };
    for (const auto& c : dirPaths) EXPECT_EQ(utils::GetDirPathFromFilePath(c.in), c.want) << c.in;

    // For a file directly under a root or a drive the folder's name is "/", and for a bare file
    // name it is ".".
    PathCase dirNames[] = {
        {"C:/films/x/a.mp4", "x"}, {"C:\\a.mp4", "/"}, {"/a.mp4", "/"}, {"a.mp4", "."}, {"/srv/films/a.mp4", "films"},
    };
    for (const auto& c : dirNames) EXPECT_EQ(utils::GetDirNameFromFilePath(c.in), c.want) << c.in;
}

// A ".." cancels the element before it: in "../a/../../b" the first one after "a" removes "a", and
// the rest stays as "../../b". At the root there is nothing to go up to, so "/../a" becomes "/a".
TEST(FilePaths, Clean) {
    PathCase cases[] = {
        {"", "."},          {"a//b/./c/", "a/b/c"}, {"/../a", "/a"},  {"../a/../../b", "../../b"},
        {"C:\\x\\..\\y", "C:/y"}, {"a/..", "."},    {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(utils::CleanPath(c.in), c.want) << c.in;
}

TEST_F(FileUtils, ExistsAndSameDirectory) {
    std::string file = touch("films/a.mp4");
    EXPECT_TRUE(utils::FileExists(file));
    EXPECT_TRUE(utils::FileExists(dir("films")));
    EXPECT_FALSE(utils::FileExists(dir("nothing")));

    std::string films = dir("films");
    std::string backslashed = films;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // Either argument may be the folder itself or a path of a file in it, and the file needn't
    // exist.
    EXPECT_TRUE(utils::IsSameDirectory(films + "/a.mp4", films));
    EXPECT_TRUE(utils::IsSameDirectory(films + "/missing.mp4", films + "/"));
    EXPECT_TRUE(utils::IsSameDirectory(films + "/a.mp4", backslashed + "\\b.mp4"));
    EXPECT_FALSE(utils::IsSameDirectory(films, films + "/sub/a.mp4"));
    // Both kinds of slash compare equal, but letters compare with their case, the drive letter
    // included.
    EXPECT_FALSE(utils::IsSameDirectory("c:\\films\\a.mp4", "C:\\films\\b.mp4"));
    EXPECT_TRUE(utils::IsSameDirectory("C:/films/a.mp4", "C:\\films\\b.mp4"));
}

TEST(FilePaths, SinglePathElement) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"abc.jpg", true}, {"a..b.jpg", true}, {"", false},          {".", false},
        {"..", false},     {"../x.jpg", false}, {"a/b.jpg", false},  {"a\\b.jpg", false},
        {std::string("a\0b", 3), false},        {"/etc", false},
    };
    // The name holding a NUL is built with an explicit length, since a plain literal would end at
    // "a" and pass.
    for (const auto& c : cases) EXPECT_EQ(utils::IsSinglePathElement(c.name), c.ok) << c.name;
}

}  // namespace
