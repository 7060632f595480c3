// The resource list's search, filters, sort keys and paging, as one table of cases over a small
// catalogue, on SQLite and MariaDB. Requests are bound from JSON as the route binds them.
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "core/Id.h"
#include "datatype/ReqParam_Resource.h"
#include "processors/Resources.h"
#include "support/Database.h"
#include "utils/json/Json.h"

namespace {

using Labels = std::vector<std::string>;

// The defaults let most cases give only a name, a filter and the wanted labels. The limit of 50
// exceeds the five resources of fbA, so such a case sees its whole answer on one page.
struct SearchCase {
    std::string name;
    std::string searchData;  // JSON of searchData
    Labels want;             // in answer order
    std::int64_t page = 1, limit = 50;
    bool fetchCount = true;
    std::int64_t total = -1;  // -1: the number of wanted rows
};

// Creates a small catalogue and translates between fixed labels and the ids given at insertion, so
// the cases can be written as r1, r2 and so on. build() must run before expand() or any label
// lookup.
class ResourceSearch : public testsupport::DbTest {
protected:
    // r1 … r5 in files base fbA (r1 oldest), r6 in fbB; fresh files bases for every test, as the
    // suite's database is shared by its tests.
    std::string fbA = core::GenerateUniqueID(), fbB = core::GenerateUniqueID();
    std::map<std::string, std::string> ids;     // label -> id
    std::map<std::string, std::string> labels;  // id -> label
    std::string P1, P2, P3, T1, T2, T3;

    // Add times are one second apart, which fixes the default order as r5 to r1. Each row also
    // carries values that separate a right answer from a nearly right one.
    void build() {
        db::Session s = session();
        // Two performers share cup C and one has D, so a cup filter must gather several
        // performers: C finds r1 and r2 through P1, and r4 through P3.
        P1 = restest::addPerformer(s, "p1", "C");
        P2 = restest::addPerformer(s, "p2", "D");
        P3 = restest::addPerformer(s, "p3", "C");
        // The last argument is the tag's own sort, by which a row's tags are listed.
        T1 = restest::addTag(s, fbA, "t1", 1);
        T2 = restest::addTag(s, fbA, "t2", 2);
        T3 = restest::addTag(s, fbA, "t3", 3);
        auto add = [&](const std::string& label, restest::ResourceSpec spec) {
            ids[label] = restest::addResource(s, spec);
            labels[ids[label]] = label;
        };
        // The spec is filled by position: files base, title, country, definition, star, issue
        // date, hot value, last play time, issue number, add time, performers, tags.
        add("r1", {fbA, "Alpha Movie", "CN", "HD", 5, "1999-05-01", 3, "2024-01-01 10:00:00", "A-003",
                   "2024-03-01 10:00:01", {P1}, {T1}});
        // The empty play time means never played, which the history order puts last. With both P1
        // and P2 and both T1 and T2, this is the row that the "multiAnd" cases find.
        add("r2", {fbA, "Beta 100% Real", "JP", "4K", 3, "2005-01-01", 10, "", "A-001",
                   "2024-03-01 10:00:02", {P1, P2}, {T1, T2}});
        // "Gamma_x" here and "GammaZx" in r5 differ only where the underscore stands, so a search
        // for the first finds both. Without performers, this row also appears under the "not"
        // filters for performers and cups.
        add("r3", {fbA, "Gamma_x", "US", "HD", 4, "2005-12-31", 0, "2024-02-01 10:00:00", "A-002",
                   "2024-03-01 10:00:03", {}, {T3}});
        // The empty issue date must not count as before 2000, although an empty string sorts below
        // any year.
        add("r4", {fbA, "Delta", "CN", "SD", 1, "", 1, "", "B-001", "2024-03-01 10:00:04", {P3}, {}});
        // Empty country and star 0 are ordinary values to a "not" filter: excluding CN and JP
        // still lists this row.
        add("r5", {fbA, "GammaZx", "", "4K", 0, "2010-06-15", 2, "2024-03-05 10:00:00", "B-002",
                   "2024-03-01 10:00:05", {P2}, {T2}});
        // Shares the title word, performer and tag of r1 but sits in fbB, so a filter that lost
        // the files base condition would list it.
        add("r6", {fbB, "Alpha Other", "CN", "HD", 5, "1999-01-01", 0, "", "C-001", "2024-03-01 10:00:06",
                   {P1}, {T1}});
    }

    // "$P1" etc. in a case's JSON stand for the fixture's ids.
    std::string expand(std::string text) const {
        const std::pair<const char*, const std::string*> names[] = {
            {"$P1", &P1}, {"$P2", &P2}, {"$P3", &P3}, {"$T1", &T1}, {"$T2", &T2}, {"$T3", &T3}};
        for (const auto& [key, value] : names) {
            // Each key is three characters long, hence the 3. The search restarts from the
            // beginning until the key is gone, so an inserted id must not contain the key itself.
            for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 3, *value);
        }
        return text;
    }
};

const Labels kNewestFirst{"r5", "r4", "r3", "r2", "r1"};

// The logic words as the cases fix them: "single" uses only the first option, "multiOr" needs one
// match, "multiAnd" needs all, "not" excludes any match. On a plain column, "multiAnd" with two
// different values finds nothing. An unknown logic or a group without options filters nothing.
// Separate groups must all hold: tag groups T1 and T2 leave only r2. For performers and cups,
// several linked performers can satisfy one group together, so cups C and D are met by r2 through
// P1 and P2.
std::vector<SearchCase> cases() {
    // Special forms: the year group joins its readable options with "or" whatever its logic says,
    // so "not" with before_2000, 2005 and abc still lists r3, r2, r1; "+2005" reads as 2005, and
    // with no readable option the group is ignored. A performer option "not" in first place under
    // "single" selects resources without performers. In title order GammaZx precedes Gamma_x, as Z
    // (0x5A) lies below the underscore (0x5F). Unplayed rows in the history order fall back to
    // newest first: r4, then r2.
    return {
        {"nothing", "{}", kNewestFirst},
        {"groupsWithoutOptions", R"({"country":{"logic":"single","options":[]},"tag":{"a":{"logic":"multiOr"}}})",
         kNewestFirst},
        // text terms
        {"oneTerm", R"({"searchTextSlc":["Alpha"]})", {"r1"}},
        {"anyTerm", R"({"searchTextSlc":["Alpha","Delta"]})", {"r4", "r1"}},
        {"emptyTerm", R"({"searchTextSlc":[""]})", kNewestFirst},
        {"percentIsWildcard", R"({"searchTextSlc":["100%Real"]})", {"r2"}},
        {"underscoreIsWildcard", R"({"searchTextSlc":["Gamma_x"]})", {"r5", "r3"}},
        {"otherFilesBaseNotListed", R"({"searchTextSlc":["Alpha","Other"]})", {"r1"}},
        {"termsWithCountry", R"({"searchTextSlc":["Alpha","Delta"],"country":{"logic":"single","options":["CN"]}})",
         {"r4", "r1"}},
        {"termsWithOtherCountry", R"({"searchTextSlc":["Alpha","Delta"],"country":{"logic":"single","options":["JP"]}})",
         {}},
        // plain-column groups under each logic
        {"countrySingleTakesFirst", R"({"country":{"logic":"single","options":["CN","JP"]}})", {"r4", "r1"}},
        {"countryMultiAndTwo", R"({"country":{"logic":"multiAnd","options":["CN","JP"]}})", {}},
        {"countryMultiAndOne", R"({"country":{"logic":"multiAnd","options":["CN"]}})", {"r4", "r1"}},
        {"countryMultiOr", R"({"country":{"logic":"multiOr","options":["CN","JP"]}})", {"r4", "r2", "r1"}},
        {"countryNot", R"({"country":{"logic":"not","options":["CN","JP"]}})", {"r5", "r3"}},
        {"countryUnknownLogic", R"({"country":{"logic":"xor","options":["CN"]}})", kNewestFirst},
        {"definitionSingle", R"({"definition":{"logic":"single","options":["HD"]}})", {"r3", "r1"}},
        {"definitionMultiOr", R"({"definition":{"logic":"multiOr","options":["HD","4K"]}})", {"r5", "r3", "r2", "r1"}},
        {"definitionNot", R"({"definition":{"logic":"not","options":["HD"]}})", {"r5", "r4", "r2"}},
        {"definitionMultiAnd", R"({"definition":{"logic":"multiAnd","options":["HD","SD"]}})", {}},
        {"starSingle", R"({"star":{"logic":"single","options":["5"]}})", {"r1"}},
        {"starMultiOr", R"({"star":{"logic":"multiOr","options":["5","4"]}})", {"r3", "r1"}},
        {"starNot", R"({"star":{"logic":"not","options":["1","5"]}})", {"r5", "r3", "r2"}},
        {"starMultiAnd", R"({"star":{"logic":"multiAnd","options":["5"]}})", {"r1"}},
        // year
        {"yearBefore2000", R"({"year":{"logic":"single","options":["before_2000"]}})", {"r1"}},
        {"yearOne", R"({"year":{"logic":"single","options":["2005"]}})", {"r3", "r2"}},
        {"yearSigned", R"({"year":{"logic":"multiOr","options":["+2005"]}})", {"r3", "r2"}},
        {"yearMixed", R"({"year":{"logic":"not","options":["before_2000","2005","abc"]}})", {"r3", "r2", "r1"}},
        {"yearOnlyText", R"({"year":{"logic":"single","options":["abc","20x5"]}})", kNewestFirst},
        // performers
        {"performerSingleNot", R"({"performer":{"logic":"single","options":["not","$P1"]}})", {"r3"}},
        {"performerSingle", R"({"performer":{"logic":"single","options":["$P1","$P3"]}})", {"r2", "r1"}},
        {"performerMultiAnd", R"({"performer":{"logic":"multiAnd","options":["$P1","$P2"]}})", {"r2"}},
        {"performerMultiOr", R"({"performer":{"logic":"multiOr","options":["$P2","$P3"]}})", {"r5", "r4", "r2"}},
        {"performerNot", R"({"performer":{"logic":"not","options":["$P1"]}})", {"r5", "r4", "r3"}},
        // cups of linked performers
        {"cupSingle", R"({"cup":{"logic":"single","options":["C"]}})", {"r4", "r2", "r1"}},
        {"cupMultiAnd", R"({"cup":{"logic":"multiAnd","options":["C","D"]}})", {"r2"}},
        {"cupMultiOr", R"({"cup":{"logic":"multiOr","options":["D","X"]}})", {"r5", "r2"}},
        {"cupNot", R"({"cup":{"logic":"not","options":["C"]}})", {"r5", "r3"}},
        // tag groups
        {"tagSingle", R"({"tag":{"a":{"logic":"single","options":["$T1"]}}})", {"r2", "r1"}},
        {"tagMultiOr", R"({"tag":{"a":{"logic":"multiOr","options":["$T2","$T3"]}}})", {"r5", "r3", "r2"}},
        {"tagMultiAnd", R"({"tag":{"a":{"logic":"multiAnd","options":["$T1","$T2"]}}})", {"r2"}},
        {"tagNot", R"({"tag":{"a":{"logic":"not","options":["$T1"]}}})", {"r5", "r4", "r3"}},
        {"tagTwoGroups", R"({"tag":{"a":{"logic":"single","options":["$T1"]},"b":{"logic":"single","options":["$T2"]}}})",
         {"r2"}},
        {"tagGroupAndNot", R"({"tag":{"a":{"logic":"multiOr","options":["$T1"]},"b":{"logic":"not","options":["$T2"]}}})",
         {"r1"}},
        {"injectionIsData", R"({"country":{"logic":"single","options":["CN' OR '1'='1"]},"sort":"hot; DROP TABLE resources"})",
         {}},
        // sort keys
        {"sortHot", R"({"sort":"hot"})", {"r2", "r1", "r5", "r4", "r3"}},
        {"sortHistoryUnplayedLast", R"({"sort":"history"})", {"r5", "r3", "r1", "r4", "r2"}},
        {"sortStarAsc", R"({"sort":"starAsc"})", {"r5", "r4", "r2", "r3", "r1"}},
        {"sortStarDesc", R"({"sort":"starDesc"})", {"r1", "r3", "r2", "r4", "r5"}},
        {"sortTitleAsc", R"({"sort":"titleAsc"})", {"r1", "r2", "r4", "r5", "r3"}},
        {"sortTitleDesc", R"({"sort":"titleDesc"})", {"r3", "r5", "r4", "r2", "r1"}},
        {"sortAddTimeAsc", R"({"sort":"addTimeAsc"})", {"r1", "r2", "r3", "r4", "r5"}},
        {"sortIssueNumberAsc", R"({"sort":"issueNumberAsc"})", {"r2", "r3", "r1", "r4", "r5"}},
        {"sortIssueNumberDesc", R"({"sort":"issueNumberDesc"})", {"r5", "r4", "r1", "r3", "r2"}},
        {"sortAddTimeDescFallsBack", R"({"sort":"addTimeDesc"})", kNewestFirst},
        {"sortYouLikeFallsBack", R"({"sort":"youLike"})", kNewestFirst},
        // paging and counting
        {"firstPage", R"({})", {"r5", "r4"}, 1, 2, true, 5},
        {"lastPage", R"({})", {"r1"}, 3, 2, true, 5},
        {"pastTheEnd", R"({})", {}, 4, 2, true, 5},
        {"noCount", R"({})", {"r3", "r2"}, 2, 2, false, 0},
        {"pagedFilter", R"({"definition":{"logic":"multiOr","options":["HD","4K"]}})", {"r2", "r1"}, 2, 2, true, 4},
    };
}

// One catalogue serves every case, since listing changes nothing. Wrong answers are recorded with
// EXPECT so that the remaining cases still run; a request that fails to bind or to list ends the
// test.
TEST_P(ResourceSearch, TableOfCases) {
    build();
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        // searchData is inserted as raw JSON, so each case must be a complete object. The files
        // base is always fbA.
        std::string body = "{\"page\":" + std::to_string(c.page) + ",\"limit\":" + std::to_string(c.limit) +
                           ",\"fetchCount\":" + (c.fetchCount ? "true" : "false") +
                           ",\"filesBasesId\":\"" + fbA + "\",\"searchData\":" + expand(c.searchData) + "}";
        datatype::ReqParam_ResourcesList req;
        ASSERT_FALSE(utils::json::bind(body, req)) << body;
        auto r = processors::Resources{}.DataList(req);
        ASSERT_TRUE(r.ok()) << r.error().text();
        Labels got;
        // A row without a label is reported by its raw id, so an unexpected resource shows in the
        // failure message instead of making at() throw.
        for (const auto& row : r->dataList) got.push_back(labels.count(row.id) ? labels.at(row.id) : row.id);
        EXPECT_EQ(got, c.want);
        // The total counts matches before paging: "pagedFilter" matches r5, r3, r2, r1, shows r2
        // and r1 on page 2 of size 2, and expects 4. With fetchCount off the total is 0.
        EXPECT_EQ(r->total, c.total < 0 ? static_cast<std::int64_t>(c.want.size()) : c.total);
    }
}

TEST_P(ResourceSearch, RowsCarryTheirRelationsAsLists) {
    build();
    datatype::ReqParam_ResourcesList req;
    req.page = 1;
    req.limit = 10;
    req.filesBasesId = fbA;
    auto r = processors::Resources{}.DataList(req);
    ASSERT_TRUE(r.ok());
    for (const auto& row : r->dataList) {
        // Checks that each list is present, even when empty, before the lines below dereference
        // them.
        ASSERT_TRUE(row.tags && row.performers && row.directors && row.dramaSeries) << labels[row.id];
    }
    // Newest first gives r5, r4, r3, r2, so index 3 is r2; the next line confirms it.
    const auto& r2 = r->dataList[3];
    ASSERT_EQ(labels[r2.id], "r2");
    ASSERT_EQ(r2.tags->size(), 2u);
    EXPECT_EQ((*r2.tags)[0].id, T1);  // by the tag's own sort
    EXPECT_EQ((*r2.tags)[1].id, T2);
    std::set<std::string> performers;
    // Gathered in a set because the order of performers is not part of what is checked.
    for (const auto& p : *r2.performers) performers.insert(p.id);
    EXPECT_EQ(performers, (std::set<std::string>{P1, P2}));
    EXPECT_TRUE(r2.directors->empty());
}

// All rows have the same title and add time, and no other sort value is set apart. Only a further
// unique key in the order can keep the pages disjoint.
TEST_P(ResourceSearch, EqualSortValuesNeverRepeatOrSkipBetweenPages) {
    db::Session s = session();
    std::set<std::string> all;
    // 23 rows on pages of 5 make four full pages and one of 3, so the last page is a partial one.
    for (int i = 0; i < 23; ++i) {
        all.insert(restest::addResource(s, "fbTies", "same", "2024-05-05 05:05:05"));
    }
    for (std::string sort : {"", "starAsc", "hot", "addTimeAsc", "history"}) {
        std::set<std::string> seen;
        std::size_t listed = 0;
        for (int page = 1; page <= 5; ++page) {
            datatype::ReqParam_ResourcesList req;
            req.page = page;
            req.limit = 5;
            req.filesBasesId = "fbTies";
            req.searchData.sort = sort;
            auto r = processors::Resources{}.DataList(req);
            ASSERT_TRUE(r.ok());
            for (const auto& row : r->dataList) seen.insert(row.id);
            listed += r->dataList.size();
        }
        // The two checks work together: a row repeated in place of a skipped one would still give
        // 23 listed rows, but the set of seen ids would then be smaller than the full set.
        EXPECT_EQ(listed, all.size()) << sort;
        EXPECT_EQ(seen, all) << sort;
    }
}

TEST_P(ResourceSearch, InfoAndPagingLimits) {
    db::Session s = session();
    std::string id = restest::addResource(s, "fbInfo", "Lonely", "2024-01-01 00:00:00");
    auto info = processors::Resources{}.Info(id);
    ASSERT_TRUE(info.ok());
    // A resource without links answers with four present but empty lists.
    EXPECT_TRUE(info->tags->empty() && info->performers->empty() && info->directors->empty() &&
                info->dramaSeries->empty());

    // An unknown id and an empty id give the same coded error. isCoded() is asserted first because
    // codedData() is read right after it.
    for (std::string missing : {"nosuchresource000000", ""}) {
        auto none = processors::Resources{}.Info(missing);
        ASSERT_FALSE(none.ok());
        ASSERT_TRUE(none.error().isCoded());
        EXPECT_EQ(none.error().codedData().Code, 2000);
    }

    datatype::ReqParam_ResourcesList req;
    req.filesBasesId = "fbInfo";
    // Page and limit both start at 1: zero or a negative number in either is an error, not an
    // empty page or an unlimited one.
    for (auto [page, limit] : {std::pair{0, 5}, {1, 0}, {-1, 5}, {1, -3}}) {
        req.page = page;
        req.limit = limit;
        EXPECT_FALSE(processors::Resources{}.DataList(req).ok()) << page << "," << limit;
    }
}

TEST_P(ResourceSearch, FeedListsOfAllFilesBasesAndByIds) {
    build();
    // Every files base, newest first (the suite's other tests add resources of their own).
    auto all = processors::Resources{}.DataListAll(1, 1000);
    ASSERT_TRUE(all.ok());
    Labels mine;
    for (std::size_t i = 0; i < all->size(); ++i) {
        // The feed spans the whole shared database, so rows of other tests are skipped by their
        // missing label. The limit of 1000 must stay large enough to reach this test's six rows.
        if (labels.count((*all)[i].id)) mine.push_back(labels[(*all)[i].id]);
        if (i > 0) {
            // Equal neighbours are allowed, since other tests add rows with identical times.
            EXPECT_GE((*all)[i - 1].addTime, (*all)[i].addTime);
        }
        ASSERT_TRUE((*all)[i].tags.has_value());
    }
    // r6 is included, unlike in the filtered list: the feed is not bound to one files base.
    EXPECT_EQ(mine, (Labels{"r6", "r5", "r4", "r3", "r2", "r1"}));
    auto second = processors::Resources{}.DataListAll(2, 1);
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(second->size(), 1u);
    // Page 2 of size 1 is the second row of the full feed, which ties paging to the same order.
    EXPECT_EQ(second->front().id, (*all)[1].id);

    // The answer is newest first across files bases, not in the order asked, and the unknown id is
    // dropped without an error.
    auto byIds = processors::Resources{}.DataListByIds({ids["r1"], ids["r6"], ids["r3"], "nosuchid"});
    ASSERT_TRUE(byIds.ok());
    Labels got;
    for (const auto& row : *byIds) got.push_back(labels[row.id]);
    EXPECT_EQ(got, (Labels{"r6", "r3", "r1"}));
    // No ids means an empty list, not every resource.
    EXPECT_TRUE(processors::Resources{}.DataListByIds({})->empty());
    EXPECT_FALSE(processors::Resources{}.DataListAll(0, 5).ok());
}

TROVIX_DB_ENGINES(ResourceSearch);

}  // namespace
