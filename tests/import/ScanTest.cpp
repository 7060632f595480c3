// The scan: walk order and filters, the stored settings record, failures and checkPath.
#include <gtest/gtest.h>
#include <unistd.h>

#include "import/ImportFixture.h"
#include "utils/json/Serialize.h"

namespace importtest {
namespace {

namespace json = boost::json;

// Checks the disk scan over HTTP. A case writes small files below the fixture's root, sends a
// config naming folders and suffixes, and compares the answered path list as a whole, so order
// counts as much as content. The scan also stores the config it was given, and the tests read that
// record back as text to see whether a call changed it. Cases on checkPath import files between
// two scans, because the filter depends on what the database already holds.
class ScanTest : public ImportTest {
protected:
    json::array paths(const std::vector<std::string>& rel) {
        json::array out;
        for (const auto& r : rel) out.emplace_back((root() / r).string());
        return out;
    }
    // Returned as raw text instead of parsed JSON, so callers can pin field order and the
    // difference between null and an empty list, and can detect a write by comparing two strings.
    std::string storedSettings() {
        return text(call("GET", "/api/filesBases/config/" + filesBasesId() + "/importScanDisk").at("data"));
    }
};

TEST_P(ScanTest, ListsVideosByExtensionOldestFirstWithoutFollowingLinks) {
    struct File {
        std::string path;
        std::string mtime;
    };
    // Each name that must be left out has a date that would put it inside or ahead of the expected
    // list: the 2018 files would land between g.mkv (2017) and c.mkv (2019), and outside/h.mp4
    // (2016) would come first if the link were followed. "tree/mp4" has the suffix as its whole
    // name, without a dot.
    const std::vector<File> files = {
        {"tree/a/b.MP4", "2021-03-01 00:00:00"},    {"tree/a/sub/c.mkv", "2019-01-01 00:00:00"},
        {"tree/z.mp4", "2020-06-01 00:00:00"},      {"tree/e.Mp4", "2022-01-01 00:00:00"},
        {"tree/noext", "2018-01-01 00:00:00"},      {"tree/mp4", "2018-01-01 00:00:00"},
        {"tree/d.txt", "2018-01-01 00:00:00"},      {"tree/a/sub/f.mp4.part", "2018-01-01 00:00:00"},
        {"other/g.mkv", "2017-01-01 00:00:00"},     {"outside/h.mp4", "2016-01-01 00:00:00"},
    };
    for (const auto& f : files) {
        writeFile(root() / f.path, "x");
        // Times are set explicitly because files written in one loop would be too close together
        // to give a dependable order.
        setMtime(root() / f.path, f.mtime);
    }
    // A link to a folder outside the scan folders is not entered.
    fs::create_directory_symlink(root() / "outside", root() / "tree" / "link");

    // The suffixes mix both spellings, without a dot and with one, in lower and upper case. "mp4"
    // has to match b.MP4 and e.Mp4, and ".MKV" has to match c.mkv. The trailing slash of "other/"
    // must not show up doubled in the answered path.
    json::object config{{"scanDiskPaths", paths({"tree", "other/"})}, {"videoSuffixName", {"mp4", ".MKV"}}};
    auto answer = scan(config);
    ASSERT_TRUE(answer.at("status").as_bool()) << utils::json::serialize(answer);
    // Sorting runs across the folders, not inside each one: "other/" is requested second, yet its
    // 2017 file leads the list.
    EXPECT_EQ(answer.at("data"),
              json::value(paths({"other/g.mkv", "tree/a/sub/c.mkv", "tree/z.mp4", "tree/a/b.MP4", "tree/e.Mp4"})));
}

TEST_P(ScanTest, StoresTheSettingsAsReceivedInFieldOrderWithAbsentListsAsNull) {
    // The keys are sent out of order on purpose, with one the settings do not know. The stored
    // text must have its own fixed order, drop unknownKey, and keep an empty list that was sent as
    // [] while a list that was not sent becomes null.
    json::object config{{"nfo", {{"titles", {"title"}}, {"nfoStatus", true}}},
                        {"scanDiskPaths", json::array{}},
                        {"coverPosterType", -1},
                        {"resourceNamingMode", "dirName"},
                        {"unknownKey", 1}};
    auto answer = scan(config);
    ASSERT_TRUE(answer.at("status").as_bool());
    EXPECT_EQ(answer.at("data"), json::value(json::array{}));
    EXPECT_EQ(storedSettings(),
              R"({"scanDiskPaths":[],"videoSuffixName":null,"autoGetVideoDefinition":false,)"
              R"("resourceNamingMode":"dirName","coverPosterMatchName":null,"coverPosterFuzzyMatch":false,)"
              R"("coverPosterUseRandomImageIfNoMatch":false,"coverPosterSuffixName":null,"coverPosterType":-1,)"
              R"("coverPosterWidth":0,"coverPosterHeight":0,"autoCreatePoster":false,"checkPath":false,)"
              R"("folderToSeries":false,"folderToSeriesSort":false,"nfo":{"nfoStatus":true,"roots":null,)"
              R"("titles":["title"],"issueNumbers":null,"issuingDates":null,"abstracts":null,"tags":null,)"
              R"("tagAutoCreate":false,"performerNames":null,"performerMatchAliasName":false,)"
              R"("performerAutoCreate":false,"performerThumbs":null}})");
}

TEST_P(ScanTest, UnreadableFolderAnswersCodeOneAndKeepsTheStoredSettings) {
    writeFile(root() / "ok" / "a.mp4", "x");
    // A successful scan first puts a known record in place. The failing scans below send another
    // suffix and checkPath true, so a record written in spite of the failure would differ from
    // this one.
    ASSERT_TRUE(scan({{"scanDiskPaths", paths({"ok"})}, {"videoSuffixName", {"mp4"}}}).at("status").as_bool());
    const std::string before = storedSettings();

    fs::create_directories(root() / "ok" / "locked");
    struct Case {
        std::string name;
        json::array folders;
    };
    // The readable folder comes first, so one bad entry must fail the whole scan instead of giving
    // a partial list.
    std::vector<Case> cases = {{"missing", paths({"ok", "missing"})}};
    if (::geteuid() != 0) {  // root reads any folder
        fs::permissions(root() / "ok" / "locked", fs::perms::none);
        cases.push_back({"unreadable inside the tree", paths({"ok"})});
    }
    for (const auto& c : cases) {
        auto answer = scan({{"scanDiskPaths", c.folders}, {"videoSuffixName", {"mkv"}}, {"checkPath", true}});
        EXPECT_FALSE(answer.at("status").as_bool()) << c.name;
        EXPECT_EQ(answer.at("statusCode").as_int64(), 1) << c.name;
        EXPECT_EQ(storedSettings(), before) << c.name;
    }
    // An ordinary user cannot list a folder without permissions, so they are given back before the
    // test ends. The loop uses EXPECT, so a failed check there still reaches this line.
    fs::permissions(root() / "ok" / "locked", fs::perms::owner_all);
}

TEST_P(ScanTest, CheckPathLeavesOutWhatIsAlreadyImported) {
    makeClip(root() / "films" / "one.mp4", 64, 48);
    makeClip(root() / "films" / "two.mp4", 64, 48);
    json::object config{{"scanDiskPaths", paths({"films"})}, {"videoSuffixName", {"mp4"}}, {"checkPath", true},
                        {"coverPosterType", -1}};
    auto first = scan(config);
    ASSERT_EQ(first.at("data").as_array().size(), 2u);
    // Imports the paths exactly as the scan answered them, so both sides of the later comparison
    // use the same spelling.
    for (const auto& p : first.at("data").as_array()) {
        auto answer = import(text(p), config);
        ASSERT_TRUE(answer.at("status").as_bool()) << utils::json::serialize(answer);
    }
    EXPECT_EQ(scan(config).at("data"), json::value(json::array{}));
    // Nothing but this flag changes, which shows that the empty list above came from the filter
    // and not from missing files.
    config["checkPath"] = false;
    EXPECT_EQ(scan(config).at("data").as_array().size(), 2u);
}

// An empty id, or one that names no files base, stores nothing, filters nothing out and answers
// the whole list.
TEST_P(ScanTest, AnIdThatNamesNoFilesBaseStoresNothingAndFiltersNothing) {
    makeClip(root() / "films" / "one.mp4", 64, 48);
    json::object config{{"scanDiskPaths", paths({"films"})}, {"videoSuffixName", {"mp4"}}, {"checkPath", true},
                        {"coverPosterType", -1}};
    ASSERT_TRUE(import(root() / "films" / "one.mp4", config).at("status").as_bool());
    // Proves that the filter hides the film under the real id; without this, the full list
    // expected below would say nothing about the id.
    ASSERT_EQ(scan(config).at("data"), json::value(json::array{}));
    const std::string before = storedSettings();
    // Makes the config differ from the stored one, so that an unwanted write would show in the
    // text.
    config["coverPosterWidth"] = 123;
    for (const std::string id : {"", "no-such-files-base"}) {
        auto answer = call("POST", "/api/importData/scanDiskImportPaths", {{"filesBases_id", id}, {"config", config}});
        ASSERT_TRUE(answer.at("status").as_bool()) << id << ": " << utils::json::serialize(answer);
        EXPECT_EQ(answer.at("data"), json::value(paths({"films/one.mp4"}))) << id;
        EXPECT_EQ(storedSettings(), before) << id;
    }
}

// A name that is not UTF-8 cannot be answered as it is, so the scan never lists it (it could
// not be imported); the rest of its folder is listed.
TEST_P(ScanTest, NamesThatAreNotUtf8AreLeftOut) {
    // The folder "sub\xfe" holds files whose own names are fine, but their full paths carry the
    // bad byte, so they must go too. "caf\xc3\xa9" is valid UTF-8 and shows that non-ASCII names
    // as such are kept.
    for (const std::string rel : {"tree/ok.mp4", "tree/bad\xff.mp4", "tree/sub\xfe/c.mp4", "tree/sub\xfe/d.mp4",
                                  "tree/caf\xc3\xa9.mp4"})
        writeFile(root() / rel, "x");
    setMtime(root() / "tree" / "ok.mp4", "2020-01-01 00:00:00");
    setMtime(root() / "tree" / "caf\xc3\xa9.mp4", "2021-01-01 00:00:00");
    auto answer = scan({{"scanDiskPaths", paths({"tree"})}, {"videoSuffixName", {"mp4"}}});
    ASSERT_TRUE(answer.at("status").as_bool()) << utils::json::serialize(answer);
    EXPECT_EQ(answer.at("data"), json::value(paths({"tree/ok.mp4", "tree/caf\xc3\xa9.mp4"})));
}

TEST_P(ScanTest, BodyThatDoesNotBindAnswersCodeFive) {
    auto answer = call("POST", "/api/importData/scanDiskImportPaths", json::value("not an object"));
    EXPECT_EQ(answer.at("statusCode").as_int64(), 5);
    // One wrongly typed field inside config is enough to refuse the whole body: "yes" is a string
    // where a boolean is expected.
    answer = call("POST", "/api/importData/scanDiskImportPaths", {{"config", {{"checkPath", "yes"}}}});
    EXPECT_EQ(answer.at("statusCode").as_int64(), 5);
}

TROVIX_DB_ENGINES(ScanTest);

}  // namespace
}  // namespace importtest
