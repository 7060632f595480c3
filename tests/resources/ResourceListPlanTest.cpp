// The SQLite query plans of the resource list: the statements the list really issues, planned
// with their bound values on a migrated database that has no planner statistics (the server never
// gathers any), must use the indexes made for them instead of walking a whole files base.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Database.h"
#include "datatype/ReqParam_Resource.h"
#include "models/ResourcesModel.h"
#include "support/Database.h"
#include "utils/json/Json.h"

namespace {

// Pairs one issued statement with its plan, so a test can pick the statement by its opening text
// and search the plan for index names.
struct Planned {
    std::string sql;
    std::string plan;  // the plan's detail lines, one per line
};

// Tied to SQLite, because the expected strings are the wording of its EXPLAIN QUERY PLAN output.
// The list runs through the real model, so a change to the SQL it builds is planned here too.
class ResourceListPlan : public ::testing::Test {
protected:
    std::unique_ptr<testsupport::TestDatabase> database = testsupport::NewTestDatabase("sqlite3");

    // Runs the list for `body` on a second pool over the same file that records every statement,
    // then plans each statement with its own parameters.
    std::vector<Planned> planList(const std::string& body) {
        // Declared before the pool because the observer holds a reference to it; it must outlive
        // every statement the pool runs.
        std::vector<db::Bound> issued;
        db::Options options = core::databaseOptions(database->config);
        options.observer = [&](const db::Bound& b) { issued.push_back(b); };
        auto recording = db::Database::open(options);
        EXPECT_TRUE(recording.ok()) << recording.error().text();
        // The EXPECT above does not stop the function, so this return keeps a failed open from
        // being dereferenced.
        if (!recording) return {};

        datatype::ReqParam_ResourcesList req;
        EXPECT_FALSE(utils::json::bind(body, req)) << body;
        db::Session s = (*recording)->session();
        auto page = models::ResourcesModel::DataList(s, req);
        EXPECT_TRUE(page.ok()) << page.error().text();

        std::vector<Planned> out;
        // Loops over a copy: the EXPLAIN statements go through the same observed session and are
        // appended to issued, which could reallocate the vector under the loop.
        for (const auto& b : std::vector<db::Bound>(issued)) {
            Planned p{b.sql, ""};
            // The prefix adds no placeholders, so the original parameters still bind in their
            // places. SQLite answers with id, parent, an unused number and the detail text; only
            // the fourth column is kept.
            auto err = s.query({"EXPLAIN QUERY PLAN " + b.sql, b.params},
                               {db::CellKind::Int, db::CellKind::Int, db::CellKind::Int, db::CellKind::Text},
                               [&](std::vector<db::Cell>& c) { p.plan += c[3].text + "\n"; });
            EXPECT_FALSE(err) << b.sql;
            out.push_back(std::move(p));
        }
        return out;
    }

    // Returns the first statement that begins with head. The reference points into the caller's
    // vector, which must stay alive while it is used.
    static const Planned& statementStarting(const std::vector<Planned>& all, const std::string& head) {
        for (const auto& p : all)
            if (p.sql.rfind(head, 0) == 0) return p;
        // Static, so that the reference is still valid after return. The test is marked failed,
        // and its plan checks then run on an empty plan.
        static const Planned none{"(no such statement)", ""};
        ADD_FAILURE() << "no statement starts with " << head;
        return none;
    }
};

// These heads must match the model's SQL to the letter, quotes and column order included;
// otherwise no statement is found.
constexpr const char* kCount = "SELECT COUNT(*) FROM ";
constexpr const char* kPage = "SELECT \"id\", \"filesBases_id\"";

// Each filter should start from the link table and look up each linked resource by id, with the
// files base as second key. COVERING means the index alone answers the lookup, without reading the
// resource row.
TEST_F(ResourceListPlan, LinkFiltersCountFromTheLinkTableThroughTheIdIndex) {
    for (const std::string group :
         {R"("tag":{"c":{"logic":"single","options":["t1"]}})", R"("tag":{"c":{"logic":"multiOr","options":["t1","t2"]}})",
          R"("performer":{"logic":"single","options":["p1"]})", R"("cup":{"logic":"single","options":["C"]})"}) {
        auto planned = planList(R"({"page":1,"limit":20,"fetchCount":true,"filesBasesId":"fb","searchData":{)" +
                                group + "}}");
        const Planned& count = statementStarting(planned, kCount);
        EXPECT_NE(count.plan.find("COVERING INDEX idx_resources_id_filesBasesID_addTime (id=? AND filesBases_id=?)"),
                  std::string::npos)
            << group << "\n" << count.plan;
    }
}

// The files base bounds the index range and the title is stored in the index, so the terms can be
// tested there without fetching rows.
TEST_F(ResourceListPlan, TextSearchCountsFromTheTitleIndex) {
    auto planned = planList(
        R"({"page":1,"limit":20,"fetchCount":true,"filesBasesId":"fb","searchData":{"searchTextSlc":["a","b"]}})");
    const Planned& count = statementStarting(planned, kCount);
    EXPECT_NE(count.plan.find("COVERING INDEX idx_resources_filesBasesID_title (filesBases_id=?)"), std::string::npos)
        << count.plan;
}

TEST_F(ResourceListPlan, NewestAndTitleOrdersWalkAnIndexInsteadOfSortingTheFilesBase) {
    for (const auto& [sort, index] : std::vector<std::pair<std::string, std::string>>{
             {"addTimeDesc", "idx_resources_filesBasesID_addTime"}, {"titleAsc", "idx_resources_filesBasesID_title"}}) {
        auto planned = planList(R"({"page":3,"limit":20,"filesBasesId":"fb","searchData":{"sort":")" + sort + R"("}})");
        const Planned& page = statementStarting(planned, kPage);
        // Matches "USING INDEX" and "USING COVERING INDEX" alike, as only the choice of index
        // matters for the page.
        EXPECT_NE(page.plan.find("INDEX " + index + " (filesBases_id=?)"), std::string::npos) << sort << "\n" << page.plan;
        // Using the index for the files base does not prove that it also gives the order: SQLite
        // may still collect the matches and sort them, which this plan line would reveal.
        EXPECT_EQ(page.plan.find("USE TEMP B-TREE FOR ORDER BY"), std::string::npos) << sort << "\n" << page.plan;
    }
}

}  // namespace
