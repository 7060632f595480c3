// Performer bases: create and update through the HTTP API.
#include <gtest/gtest.h>

#include "library/LibraryApi.h"

namespace libtest {
namespace {

namespace json = boost::json;

// Results are read back through the app data route, so the tests check what was stored and not
// just what a write answered.
class PerformerBasesApi : public LibraryTest {
protected:
    json::object baseById(const std::string& id) {
        const auto data = ok("GET", "/api/app/data");
        for (const auto& b : data.at("performerBases").as_array()) {
            if (text(b.at("id")) == id) return b.as_object();
        }
        // An unknown id yields an empty object. A later at() on it throws, so a missing base fails
        // the test.
        return {};
    }
};

TEST_P(PerformerBasesApi, CreateAnswersTheStoredBaseAtTheEnd) {
    // Counted first because the new base takes the next place: with 3 bases present it must get
    // sort 4.
    const auto before = ok("GET", "/api/app/data").at("performerBases").as_array().size();
    const auto created = ok("POST", "/api/performerBases/create", {{"name", "演员库"}}).as_object();
    EXPECT_EQ(created.size(), 4u) << str(created);  // id, name, sort, status: no addTime
    EXPECT_EQ(text(created.at("id")).size(), 20u);
    EXPECT_EQ(text(created.at("name")), "演员库");
    EXPECT_EQ(created.at("sort").as_int64(), static_cast<std::int64_t>(before) + 1);
    EXPECT_TRUE(created.at("status").as_bool());
    // Both objects are compared as text, so the answer must agree with the stored base in every
    // field.
    EXPECT_EQ(str(baseById(text(created.at("id")))), str(created));
}

TEST_P(PerformerBasesApi, FirstBaseAfterTheDefaultGetsSortTwo) {
    // The literal 2 below needs a known starting point: a fresh database already holds one base,
    // so the first one created comes second.
    useFreshDatabase();
    const auto created = ok("POST", "/api/performerBases/create", {{"name", "second"}}).as_object();
    EXPECT_EQ(created.at("sort").as_int64(), 2);
}

TEST_P(PerformerBasesApi, UpdateWritesNameSortAndStatus) {
    const std::string id = newPerformerBase(unique("pb"));
    EXPECT_TRUE(ok("PUT", "/api/performerBases/update", {{"id", id}, {"name", "renamed"}, {"sort", 9}, {"status", false}})
                    .as_bool());
    const auto stored = baseById(id);
    EXPECT_EQ(text(stored.at("name")), "renamed");
    EXPECT_EQ(stored.at("sort").as_int64(), 9);
    EXPECT_FALSE(stored.at("status").as_bool());
}

TEST_P(PerformerBasesApi, UpdateOfAnUnknownIdChangesNothing) {
    const auto before = str(ok("GET", "/api/app/data").at("performerBases"));
    // An unknown id still answers true, so it is the list compared before and after that shows no
    // row was changed or added.
    EXPECT_TRUE(ok("PUT", "/api/performerBases/update", {{"id", "cvt0000000000000000x"}, {"name", "n"}}).as_bool());
    EXPECT_EQ(str(ok("GET", "/api/app/data").at("performerBases")), before);
}

TEST_P(PerformerBasesApi, BindingFailuresAnswerCode5AndWriteNothing) {
    // This row exists before the snapshot, so the two update cases carrying its id have a real
    // target: a write that slipped through would show in the final comparison.
    const std::string id = newPerformerBase("kept name");
    const auto before = str(ok("GET", "/api/app/data").at("performerBases"));
    struct Case {
        std::string method, path, body, detail;
    } cases[] = {
        {"POST", "/api/performerBases/create", "{}", "ReqParam_CreatePerformerBases.Name"},
        {"POST", "/api/performerBases/create", R"({"name":""})", "ReqParam_CreatePerformerBases.Name"},
        {"POST", "/api/performerBases/create", "not json", ""},
        {"PUT", "/api/performerBases/update", R"({"id":")" + id + R"(","sort":3})", "ReqParam_UpdatePerformerBases.Name"},
        {"PUT", "/api/performerBases/update", R"({"name":"x"})", "ReqParam_UpdatePerformerBases.Id"},
        {"PUT", "/api/performerBases/update", R"({"id":")" + id + R"(","name":"x","sort":"3"})", ""},
    };
    for (const auto& c : cases) {
        Answer a = call(c.method, c.path, c.body);
        EXPECT_FALSE(a.ok()) << c.body;
        EXPECT_EQ(a.code(), 5) << c.body;
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix check.
        EXPECT_EQ(a.msg().rfind("Parameter error ", 0), 0u) << a.msg();
        // An empty detail is found at position 0, so the cases without a field name rest on the
        // prefix check.
        EXPECT_NE(a.msg().find(c.detail), std::string::npos) << a.msg();
        EXPECT_EQ(str(a.data()), "{}");
    }
    EXPECT_EQ(str(ok("GET", "/api/app/data").at("performerBases")), before);
}

TROVIX_DB_ENGINES(PerformerBasesApi);

}  // namespace
}  // namespace libtest
