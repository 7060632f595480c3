// The paging rule of every paged route, over HTTP on SQLite and MariaDB: which pages and limits
// each route accepts, which rows a page holds, and code 5 for a page larger than any client asks
// for or an offset past 64 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "library/LibraryApi.h"

namespace libtest {
namespace {

namespace json = boost::json;

// Fits the 64-bit field itself, but the offset of that page does not: (kMax - 1) * 2 is past the
// range.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

enum class Route { ResourceList, PerformerPage };

// Page 2 with limit 2 starts at offset (2 - 1) * 2 = 2, which in a list of 3 rows gives [2, 3).
// When code is not 0 the range is not looked at.
struct PagingCase {
    std::string name;
    Route route;
    std::int64_t page;
    std::int64_t limit;
    std::int64_t code;   // statusCode of the answer
    std::size_t first;   // on success: the page holds rows [first, last) of the whole list
    std::size_t last;
};

class PagingApi : public LibraryTest {
protected:
    // Three rows and a limit of 2 give one full page, one partial page, and an empty one after
    // that.
    static constexpr std::size_t kRows = 3;

    // kRows resources of a files base and kRows performers of a performer base.
    void SetUp() override {
        LibraryTest::SetUp();
        // New bases for each test keep the rows of other tests out of both lists, so the total is
        // exactly kRows.
        performerBase_ = newPerformerBase(unique("pbPaging"));
        filesBase_ = std::string(newFilesBase(unique("fbPaging"), performerBase_).at("id").as_string());
        for (std::size_t i = 0; i < kRows; ++i) {
            const std::string name = "paged" + std::to_string(i);
            ok("POST", "/api/resource/create",
               json::object{{"resource", {{"filesBases_id", filesBase_}, {"mode", "movies"}, {"title", name}}}});
            newPerformer({{"performerBases_id", performerBase_}, {"name", name}});
        }
    }

    // Goes through call and callJson instead of ok, because many cases expect a refusal. Both
    // routes are asked to count, one by fetchCount in the body, the other by "true" in the path.
    Answer list(Route route, std::int64_t page, std::int64_t limit) {
        if (route == Route::ResourceList) {
            return callJson("POST", "/api/resource/dataList",
                            json::object{{"filesBasesId", filesBase_}, {"page", page}, {"limit", limit},
                                         {"fetchCount", true}});
        }
        return call("GET", "/api/performer/dataList/" + performerBase_ + "/true/" + std::to_string(page) + "/" +
                               std::to_string(limit));
    }

    // Keeps the order of the answer, so comparing ids also checks how the rows are sorted.
    static std::vector<std::string> ids(const Answer& a) {
        std::vector<std::string> out;
        for (const auto& row : a.data().at("dataList").as_array()) out.push_back(text(row.at("id")));
        return out;
    }

    std::string filesBase_;
    std::string performerBase_;
};

TEST_P(PagingApi, EveryPagedRouteKeepsItsRuleAndRefusesAnOverflowingOffset) {
    // Both routes accept a limit from 1 to 1000 and refuse 1001. They differ below page 1: the
    // resource list refuses such a page, the performer page reads it as the first.
    const std::vector<PagingCase> cases{
        {"resourceFirstPage", Route::ResourceList, 1, 2, 0, 0, 2},
        {"resourceLastPage", Route::ResourceList, 2, 2, 0, 2, 3},
        {"resourcePastTheEnd", Route::ResourceList, 3, 2, 0, 3, 3},
        {"resourceLargestLimit", Route::ResourceList, 1, 1000, 0, 0, 3},
        {"resourceLimitOverTheMost", Route::ResourceList, 1, 1001, 5, 0, 0},
        {"resourceHugeLimit", Route::ResourceList, 1, 1000000000, 5, 0, 0},
        {"resourcePageZero", Route::ResourceList, 0, 2, 5, 0, 0},
        {"resourcePageNegative", Route::ResourceList, -1, 2, 5, 0, 0},
        {"resourceLimitZero", Route::ResourceList, 1, 0, 5, 0, 0},
        {"resourceLimitNegative", Route::ResourceList, 1, -1, 5, 0, 0},
        {"resourceOffsetOverflow", Route::ResourceList, kMax, 2, 5, 0, 0},
        {"resourceOffsetOverflowByLimit", Route::ResourceList, 3, kMax, 5, 0, 0},
        {"performerFirstPage", Route::PerformerPage, 1, 2, 0, 0, 2},
        {"performerLastPage", Route::PerformerPage, 2, 2, 0, 2, 3},
        {"performerPageZeroIsTheFirst", Route::PerformerPage, 0, 2, 0, 0, 2},
        {"performerPageNegativeIsTheFirst", Route::PerformerPage, -5, 2, 0, 0, 2},
        {"performerLargestLimit", Route::PerformerPage, 1, 1000, 0, 0, 3},
        {"performerLimitOverTheMost", Route::PerformerPage, 1, 1001, 5, 0, 0},
        {"performerLimitZero", Route::PerformerPage, 1, 0, 5, 0, 0},
        {"performerLimitNegative", Route::PerformerPage, 1, -1, 5, 0, 0},
        {"performerOffsetOverflow", Route::PerformerPage, kMax, 2, 5, 0, 0},
    };
    // The cases are compared with slices of these full lists, so the test does not need to know
    // the sort order of either route.
    const std::vector<std::string> allResources = ids(list(Route::ResourceList, 1, 100));
    const std::vector<std::string> allPerformers = ids(list(Route::PerformerPage, 1, 100));
    // Stops here when rows are missing, because the slices below would otherwise reach past the
    // end of the vectors.
    ASSERT_EQ(allResources.size(), kRows);
    ASSERT_EQ(allPerformers.size(), kRows);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = list(c.route, c.page, c.limit);
        // A refusal travels with HTTP 200 as well; it shows in the code of the envelope.
        ASSERT_EQ(a.http, 200);
        EXPECT_EQ(a.code(), c.code) << a.msg();
        if (c.code != 0) continue;
        const auto& all = c.route == Route::ResourceList ? allResources : allPerformers;
        // Past the end the range is [3, 3), so an empty page with code 0 is expected, not an
        // error.
        EXPECT_EQ(ids(a), std::vector<std::string>(all.begin() + c.first, all.begin() + c.last));
        // The total counts the whole list, so it is 3 even on the empty page.
        EXPECT_EQ(a.data().at("total").as_int64(), static_cast<std::int64_t>(kRows));
    }
}

TROVIX_DB_ENGINES(PagingApi);

}  // namespace
}  // namespace libtest
