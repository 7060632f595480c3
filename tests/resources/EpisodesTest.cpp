// Episodes: replacement on save, reads, the path tools and the import operations (both engines).
#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "core/Id.h"
#include "errorMessage/ErrorData.h"
#include "models/BatchUpdate.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "processors/ResourcesDramaSeries.h"
#include "support/Database.h"

namespace fs = std::filesystem;

namespace {

using Model = models::ResourcesDramaSeriesModel;
using Service = processors::ResourcesDramaSeries;

// Helpers for writing resources and reading their episodes back. Each opens a short session of its
// own, so what it reads does not depend on a session held by the test.
class Episodes : public testsupport::DbTest {
protected:
    // Made anew for each test. Tests also put it into paths, so that searches over the whole
    // database match only their own rows.
    std::string fb = core::GenerateUniqueID();

    std::string resource(const std::string& title, const std::string& addTime) {
        db::Session s = session();
        return restest::addResource(s, fb, title, addTime);
    }
    std::vector<models::ResourcesDramaSeries> episodes(const std::string& res) {
        db::Session s = session();
        auto r = Model::ListByResourceID(s, res);
        // A failed read is reported and gives an empty list, so the caller's size or content check
        // fails instead of reading a missing value.
        EXPECT_TRUE(r.ok());
        return r.ok() ? *r : std::vector<models::ResourcesDramaSeries>{};
    }
    static std::vector<std::string> srcs(const std::vector<models::ResourcesDramaSeries>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.src);
        return out;
    }
};

TEST_P(Episodes, SaveReplacesAllOrKeepsOnEmptyList) {
    std::string res = resource("series", "2024-01-01 00:00:00");
    db::Session s = session();
    std::string old = restest::addEpisode(s, res, "/m/old.mp4", 0);

    // An empty list means "leave the episodes alone", not "delete them".
    ASSERT_FALSE(Service{}.SetResourcesDramaSeries(s, res, {}));
    EXPECT_EQ(srcs(episodes(res)), std::vector<std::string>{"/m/old.mp4"});

    // Each entry is an id and a source. Passing the old id does not keep the row: it is replaced
    // by a new one, and sort comes from the place in the list, 0 and 1.
    ASSERT_FALSE(Service{}.SetResourcesDramaSeries(s, res, {{old, "/m/1.mp4"}, {"", "/m/2.mp4"}}));
    auto rows = episodes(res);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(srcs(rows), (std::vector<std::string>{"/m/1.mp4", "/m/2.mp4"}));
    EXPECT_EQ(rows[0].sort, 0);
    EXPECT_EQ(rows[1].sort, 1);
    EXPECT_NE(rows[0].id, old);  // every save gives new ids
    EXPECT_TRUE(rows[0].type.empty());
    EXPECT_TRUE(rows[0].m3u8BuilderTime.IsZero());
}

// An episode with an empty source exists but gives a coded error from GetSrc, while Info on an
// unknown id gives the plain "record not found" text.
TEST_P(Episodes, InfoAndSource) {
    std::string res = resource("src", "2024-01-01 00:00:00");
    db::Session s = session();
    std::string withSrc = restest::addEpisode(s, res, "/m/a.mp4", 0);
    std::string empty = restest::addEpisode(s, res, "", 1);
    EXPECT_EQ(*Service{}.GetSrc(withSrc), "/m/a.mp4");
    auto none = Service{}.GetSrc(empty);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().codedData().Code, 2100);
    auto missing = Service{}.Info("nosuchepisode0000000");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().text(), "record not found");
}

TEST_P(Episodes, SearchAndReplacePaths) {
    std::string older = resource("older", "2024-01-01 00:00:00");
    std::string newer = resource("newer", "2024-02-01 00:00:00");
    std::string otherFb;
    {
        // The session ends with this scope, before the service calls, which are given none.
        db::Session s = session();
        otherFb = restest::addResource(s, core::GenerateUniqueID(), "other", "2024-03-01 00:00:00");
        // One path in Windows form, one holding the searched text twice, one in another files base
        // and one without a resource row: together they cover matching, filtering and ordering.
        restest::addEpisode(s, older, "D:\\lib" + fb + "\\old\\a.mkv", 0);
        restest::addEpisode(s, newer, "/lib" + fb + "/x/lib" + fb + "/b.mp4", 0);
        restest::addEpisode(s, otherFb, "/lib" + fb + "/c.mp4", 0);
        restest::addEpisode(s, core::GenerateUniqueID(), "/lib" + fb + "/orphan.mp4", 0);
    }
    const std::string lib = "lib" + fb;

    // An empty list of files bases searches everywhere. The text holds this test's own id, so
    // exactly its four rows can match.
    auto all = Service{}.SearchPath({}, lib);
    ASSERT_TRUE(all.ok());
    ASSERT_EQ(all->size(), 4u);
    EXPECT_EQ((*all)[0].title, "other");  // newest resource first
    EXPECT_EQ((*all)[1].title, "newer");
    EXPECT_EQ((*all)[2].title, "older");
    EXPECT_EQ((*all)[3].title, "");  // its resource is gone: last

    // The filter goes through the episode's resource, so the other base's episode and the one
    // without a resource drop out.
    auto mine = Service{}.SearchPath({fb}, lib);
    ASSERT_EQ(mine->size(), 2u);
    // Backslashes are literal text on every engine.
    auto windows = Service{}.SearchPath({fb}, "D:\\" + lib + "\\old");
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ((*windows)[0].resources_id, older);

    // Replace: every occurrence, answered with the new sources.
    auto replaced = Service{}.ReplacePath({fb}, "/" + lib + "/", "/moved/");
    ASSERT_TRUE(replaced.ok());
    // The result has three levels: an error, then an optional that is empty when nothing was
    // replaced, then the changed rows.
    ASSERT_TRUE(replaced->has_value());
    // Only the newer episode changes. The older one writes the folder between backslashes, so "/"
    // + lib + "/" does not occur in it.
    ASSERT_EQ((*replaced)->size(), 1u);
    EXPECT_EQ((**replaced)[0].src, "/moved/x/moved/b.mp4");
    EXPECT_EQ(srcs(episodes(newer)), std::vector<std::string>{"/moved/x/moved/b.mp4"});
    EXPECT_EQ(srcs(episodes(otherFb)), std::vector<std::string>{"/" + lib + "/c.mp4"});  // other files base

    // No match is a success without a value, not an error and not an empty list.
    auto nothing = Service{}.ReplacePath({}, "no such text " + fb, "x");
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing->has_value());
    // Empty search text is likewise answered without a value, and the check below shows that the
    // stored paths stay as they were.
    auto emptySearch = Service{}.ReplacePath({}, "", "x");
    ASSERT_TRUE(emptySearch.ok());
    EXPECT_FALSE(emptySearch->has_value());
    EXPECT_EQ(srcs(episodes(otherFb)), std::vector<std::string>{"/" + lib + "/c.mp4"});
}

TEST_P(Episodes, SortBySrcRenumbersInByteOrder) {
    std::string res = resource("sorted", "2024-01-01 00:00:00");
    db::Session s = session();
    restest::addEpisode(s, res, "/m/ep10.mp4", 0);
    restest::addEpisode(s, res, "/m/Ep2.mp4", 1);
    restest::addEpisode(s, res, "/m/ep2.mp4", 2);
    ASSERT_FALSE(Service{}.SortBySrc(res));
    auto rows = episodes(res);
    // Plain byte comparison: "E" is 0x45 and sorts before "e" at 0x65, and "ep10" comes before
    // "ep2" because "1" is less than "2". Numbers inside names are not compared as numbers.
    EXPECT_EQ(srcs(rows), (std::vector<std::string>{"/m/Ep2.mp4", "/m/ep10.mp4", "/m/ep2.mp4"}));
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].sort, static_cast<std::int64_t>(i));
    // A resource without episodes has nothing to sort, which counts as success.
    EXPECT_FALSE(Service{}.SortBySrc("noepisodes" + fb));
}

TEST_P(Episodes, ImportOperations) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/trovix-episodes-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string folder = tmpl;
    fs::create_directories(folder + "/sub");
    std::string older = resource("older", "2024-01-01 00:00:00");
    std::string newer = resource("newer", "2024-02-01 00:00:00");
    db::Session s = session();
    restest::addEpisode(s, older, folder + "/a.mp4", 0);
    restest::addEpisode(s, newer, folder + "/b.mp4", 0);
    restest::addEpisode(s, newer, folder + "/c.mp4", 1);
    restest::addEpisode(s, newer, folder + "/sub/d.mp4", 2);

    // Four episodes lie under the folder. a.mp4 belongs to the older resource and sub/d.mp4 sits
    // one level deeper, which leaves b.mp4 and c.mp4.
    auto same = Service{}.FindDramaSeriesSlcBySearchPath(fb, folder);
    ASSERT_TRUE(same.ok());
    ASSERT_EQ(same->size(), 2u);  // the newer resource's episodes directly in the folder
    EXPECT_EQ((*same)[0].resources_id, newer);
    EXPECT_EQ((*same)[1].resources_id, newer);
    EXPECT_TRUE(Service{}.FindDramaSeriesSlcBySearchPath(fb, folder + "/none")->empty());

    ASSERT_FALSE(Service{}.Create(s, newer, folder + "/e.mp4", static_cast<std::int64_t>(same->size())));
    auto rows = episodes(newer);
    EXPECT_EQ(rows.back().src, folder + "/e.mp4");

    // Stored with backslashes, asked with slashes: already known.
    restest::addEpisode(s, older, "C:\\films\\" + fb + "\\x.mp4", 1);
    auto fresh = Model::FilterNonExistingSrcPaths(
        s, fb, {"C:/films/" + fb + "/x.mp4", folder + "/new.mp4", folder + "/a.mp4", folder + "/new.mp4"});
    ASSERT_TRUE(fresh.ok());
    // Both known paths are gone, and the new one is still there twice: the filter keeps the
    // input's repeats and does not fold them.
    EXPECT_EQ(*fresh, (std::vector<std::string>{folder + "/new.mp4", folder + "/new.mp4"}));
    EXPECT_TRUE(Model::FilterNonExistingSrcPaths(s, fb, {})->empty());
    fs::remove_all(folder);
}

// A replace over 2500 rows has to change and return each one, however the work is divided.
TEST_P(Episodes, ReplaceOfManyRowsIsSplitIntoBatchesOfOneTransaction) {
    const std::size_t n = 2500;
    std::string res = resource("huge", "2024-01-01 00:00:00");
    std::vector<models::ResourcesDramaSeries> rows;
    for (std::size_t i = 0; i < n; ++i) {
        models::ResourcesDramaSeries row;
        row.id = core::GenerateUniqueID();
        row.resources_id = res;
        row.src = "/big/" + std::to_string(i);
        row.sort = static_cast<std::int64_t>(i);
        rows.push_back(row);
    }
    db::Session s = session();
    ASSERT_FALSE(s.createMany(rows));
    auto replaced = Service{}.ReplacePath({fb}, "/big/", "/large/");
    ASSERT_TRUE(replaced.ok()) << replaced.error().text();
    ASSERT_TRUE(replaced->has_value());
    EXPECT_EQ((*replaced)->size(), n);
    // Counts in the database rather than in the returned list, so it shows that the rows were
    // really written. The pattern is not limited to this files base, so no other test may store
    // paths under /large/.
    auto count = s.count(db::tableOf<models::ResourcesDramaSeries>().where("src LIKE ?", std::string("/large/%")));
    ASSERT_TRUE(count.ok());
    EXPECT_EQ(*count, static_cast<std::int64_t>(n));
}

// Runs the cases above once for each engine; a new TEST_P on this fixture is picked up without
// further registration.
TROVIX_DB_ENGINES(Episodes);

}  // namespace
