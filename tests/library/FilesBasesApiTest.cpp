// Files bases: create, details, stored settings, edit with relations, reorder — through HTTP.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "library/LibraryApi.h"
#include "models/FilesBasesModel.h"

namespace libtest {
namespace {

namespace json = boost::json;

// The relation rows of a files base as "performerBaseId:main" texts, in answer order.
std::vector<std::string> relationsOf(const json::value& filesBase) {
    std::vector<std::string> out;
    for (const auto& r : filesBase.at("filesRelatedPerformerBases").as_array()) {
        out.push_back(text(r.at("performerBases_id")) + (r.at("main").as_bool() ? ":main" : ":-"));
    }
    // Sorted by text, so the expected lists can name A before B before C. That order holds as long
    // as ids created later compare greater.
    std::sort(out.begin(), out.end());
    return out;
}

// Performer base -> id of its first relation row (answer order is database order).
std::map<std::string, std::string> relationRowIds(const json::value& filesBase) {
    std::map<std::string, std::string> out;
    for (const auto& r : filesBase.at("filesRelatedPerformerBases").as_array()) {
        // emplace leaves an existing key alone, so when a base has two rows the id answered first
        // stays in the map.
        out.emplace(text(r.at("performerBases_id")), text(r.at("id")));
    }
    return out;
}

// Gives each test two new performer bases, A and B, to use as main and related ones. The database
// is shared by the suite, so the tests make unique names and compare list sizes with a size read
// beforehand, not with fixed numbers.
class FilesBasesApi : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        a_ = newPerformerBase(unique("A"));
        b_ = newPerformerBase(unique("B"));
    }
    json::value details(const std::string& id) { return ok("GET", "/api/filesBases/info/" + id); }
    // Gives back the whole envelope instead of its data, and expects nothing itself, so that
    // refused writes can be checked with it too.
    json::object setData(const std::string& id, const json::value& info, const std::string& config,
                         const std::string& main, const std::vector<std::string>& related) {
        json::array ids;
        for (const auto& r : related) ids.emplace_back(r);
        return callJson("PUT", "/api/filesBases/setData",
                    json::value{{"id", id}, {"info", info}, {"config", config}, {"mainPerformerBasesId", main},
                                {"relatedPerformerBases", ids}})
            .body;
    }
    std::string a_, b_;
};

TEST_P(FilesBasesApi, CreateBuildsTheRelationsFromTheLists) {
    // Without a list the main base alone becomes a relation. With a list just its entries do, and
    // the main flag goes to the entry that equals the main id.
    struct Case {
        std::vector<std::string> related;
        bool mainIsB;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, false, {a_ + ":main"}},
        {{a_, b_}, true, {a_ + ":-", b_ + ":main"}},
        {{a_}, true, {a_ + ":-"}},  // main not listed: no main relation
    };
    for (const auto& c : cases) {
        const auto created = newFilesBase(unique("fb"), c.mainIsB ? b_ : a_, c.related);
        EXPECT_EQ(relationsOf(created), c.expected) << str(created);
        for (const auto& r : created.at("filesRelatedPerformerBases").as_array()) {
            EXPECT_EQ(text(r.at("filesBases_id")), text(created.at("id")));
            EXPECT_EQ(text(r.at("id")).size(), 20u);
        }
    }
}

TEST_P(FilesBasesApi, CreateAppendsAnEnabledBaseWithAnEmptySettingRow) {
    const auto before = ok("GET", "/api/app/data").at("filesBases").as_array().size();
    const auto created = newFilesBase("库", a_);
    // The new base goes to the end of the order: with 4 bases listed before, its sort is 5.
    EXPECT_EQ(created.at("sort").as_int64(), static_cast<std::int64_t>(before) + 1);
    EXPECT_TRUE(created.at("status").as_bool());
    EXPECT_TRUE(created.at("addTime").is_string());
    const std::string id = text(created.at("id"));
    const auto d = details(id);
    // The setting is compared as whole text, which also fixes the key order and shows that no
    // further column is answered.
    EXPECT_EQ(str(d.at("filesBasesSetting")), R"({"filesBases_id":")" + id + R"(","config_json_data":""})");
    EXPECT_EQ(relationsOf(d), relationsOf(created));
    // The answer of create is the files base as the list of the application data shows it.
    const auto data = ok("GET", "/api/app/data");
    const auto& list = data.at("filesBases").as_array();
    EXPECT_EQ(str(list.back()), str(created));
}

TEST_P(FilesBasesApi, DetailsAnswerTheSettingsWithoutTheImportTexts) {
    const std::string id = text(newFilesBase(unique("fb"), a_).at("id"));
    auto s = core::DBS();
    models::FilesBasesSetting row;
    row.config_json_data = R"({"k":"<v>"})";
    row.nfo_json_data = "nfo";
    row.simple_json_data = "simple";
    row.scan_disk_json_data = "scan";
    // Update writes the columns named in the list. Its result is an error that is false on
    // success, hence ASSERT_FALSE.
    ASSERT_FALSE(models::FilesBasesSettingModel::Update(
        s, id, row, {"config_json_data", "nfo_json_data", "simple_json_data", "scan_disk_json_data"}));

    Answer a = call("GET", "/api/filesBases/info/" + id);
    const std::string raw = str(a.data().at("filesBasesSetting"));
    // The three import columns were filled above and still do not show. The text comes from str(),
    // which escapes the markup characters again after the answer was parsed.
    EXPECT_EQ(raw, R"({"filesBases_id":")" + id + R"(","config_json_data":"{\"k\":\"\u003cv\u003e\"}"})");
    EXPECT_EQ(server().call("GET", "/api/filesBases/info/" + id).body.find("<v>"), std::string::npos)
        << "markup characters travel escaped";

    // Three type names select a column of their own. The other two, "app" and one that means
    // nothing, both give config_json_data.
    const std::pair<std::string, std::string> types[] = {
        {"importNfo", "nfo"}, {"importSimple", "simple"}, {"importScanDisk", "scan"},
        {"app", R"({"k":"<v>"})"}, {"anything", R"({"k":"<v>"})"}};
    for (const auto& [type, expected] : types) {
        EXPECT_EQ(text(ok("GET", "/api/filesBases/config/" + id + "/" + type)), expected) << type;
    }
}

TEST_P(FilesBasesApi, UnknownIdsAnswerRecordNotFound) {
    const std::string id = text(newFilesBase(unique("fb"), a_).at("id"));
    {
        // The inner block ends the session before the next request, so the test holds none of its
        // own while the server works.
        auto s = core::DBS();
        ASSERT_FALSE(s.deleteWhere<models::FilesBasesSetting>(db::Cond("filesBases_id = ?", id)));
    }
    // A files base without setting row still has its details, with empty settings.
    EXPECT_EQ(str(details(id).at("filesBasesSetting")), R"({"filesBases_id":"","config_json_data":""})");
    // The third id exists, but its setting row was deleted above. The config route refuses it,
    // where the details route answers empty settings.
    const std::string targets[] = {"/api/filesBases/info/cvt00000000000000000",
                                   "/api/filesBases/config/cvt00000000000000000/app",
                                   "/api/filesBases/config/" + id + "/app"};
    for (const auto& target : targets) {
        Answer a = call("GET", target);
        EXPECT_FALSE(a.ok()) << target;
        EXPECT_EQ(a.code(), 1);
        EXPECT_EQ(a.msg(), "record not found");
        EXPECT_EQ(str(a.data()), "{}");
    }
}

TEST_P(FilesBasesApi, CreateRefusesMissingRequiredValues) {
    const auto before = ok("GET", "/api/app/data").at("filesBases").as_array().size();
    // In order: no name, no main base, an empty name, and broken JSON. An empty name counts as a
    // missing one.
    const std::string bodies[] = {R"({"mainPerformerBasesId":")" + a_ + R"("})", R"({"name":"x"})",
                                  R"({"name":"","mainPerformerBasesId":")" + a_ + R"("})", "[1"};
    for (const auto& body : bodies) {
        Answer a = call("POST", "/api/filesBases/create", body);
        EXPECT_EQ(a.code(), 5) << body;
        EXPECT_FALSE(a.ok());
    }
    // The same count as before shows that none of the refused requests left a row behind.
    EXPECT_EQ(ok("GET", "/api/app/data").at("filesBases").as_array().size(), before);
}

TEST_P(FilesBasesApi, SetDataWritesColumnsSettingsAndRelations) {
    const auto created = newFilesBase(unique("fb"), a_, {a_, b_});
    const std::string id = text(created.at("id"));
    const auto rowIds = relationRowIds(created);
    // The id inside info must not replace the one of the request. Sort 0 and status false are zero
    // values, sent to show that they are written and not taken for values left out.
    auto res = setData(id, {{"id", "ignored"}, {"name", "new name"}, {"sort", 0}, {"status", false}},
                       R"({"layout":1})", b_, {b_, a_});
    EXPECT_TRUE(res.at("data").as_bool()) << str(res);
    const auto d = details(id);
    EXPECT_EQ(text(d.at("name")), "new name");
    EXPECT_EQ(d.at("sort").as_int64(), 0);
    EXPECT_FALSE(d.at("status").as_bool());
    EXPECT_EQ(text(d.at("filesBasesSetting").at("config_json_data")), R"({"layout":1})");
    // The main flag moved from A to B; both rows were kept.
    EXPECT_EQ(relationsOf(d), (std::vector<std::string>{a_ + ":-", b_ + ":main"}));
    // Equal row ids prove that the relations were updated in place, not deleted and inserted
    // again.
    EXPECT_EQ(relationRowIds(d), rowIds);
}

TEST_P(FilesBasesApi, SetDataSynchronisesRelationsByDifference) {
    const std::string c = newPerformerBase(unique("C"));
    // A is sent as the main base in all cases. Listing A twice adds a second row, and both are
    // main. An empty list removes all relations. From A, B to B, C the row of A goes, the row of B
    // stays and C is added; no row is main, since A is no longer listed.
    struct Case {
        std::vector<std::string> stored, wanted;
        std::vector<std::string> expected;
        std::vector<std::string> keptRowsOf;  // performer bases whose row id must survive
    } cases[] = {
        {{a_}, {a_, a_}, {a_ + ":main", a_ + ":main"}, {a_}},
        {{a_, b_}, {}, {}, {}},
        {{a_, b_}, {b_, c}, {b_ + ":-", c + ":-"}, {b_}},
        {{a_, b_}, {a_, b_}, {a_ + ":main", b_ + ":-"}, {a_, b_}},
    };
    for (const auto& k : cases) {
        const auto created = newFilesBase(unique("fb"), a_, k.stored);
        const std::string id = text(created.at("id"));
        const auto before = relationRowIds(created);
        auto res = setData(id, {{"name", "n"}, {"sort", 1}, {"status", true}}, "{}", a_, k.wanted);
        ASSERT_TRUE(res.at("status").as_bool()) << str(res);
        const auto d = details(id);
        EXPECT_EQ(relationsOf(d), k.expected) << str(d);
        const auto after = relationRowIds(d);
        // In the case with A listed twice this compares the row answered first, which has to be
        // the one stored at creation.
        for (const auto& pb : k.keptRowsOf) EXPECT_EQ(after.at(pb), before.at(pb)) << pb;
    }
}

TEST_P(FilesBasesApi, SetDataCreatesAMissingSettingRow) {
    const std::string id = text(newFilesBase(unique("fb"), a_).at("id"));
    {
        auto s = core::DBS();
        ASSERT_FALSE(s.deleteWhere<models::FilesBasesSetting>(db::Cond("filesBases_id = ?", id)));
    }
    // With the setting row gone an update alone would find nothing to write, so the text read back
    // below shows that a row was inserted.
    auto res = setData(id, {{"name", "n"}, {"sort", 1}, {"status", true}}, R"({"kept":true})", a_, {a_});
    EXPECT_TRUE(res.at("status").as_bool()) << str(res);
    EXPECT_EQ(text(ok("GET", "/api/filesBases/config/" + id + "/app")), R"({"kept":true})");
}

TEST_P(FilesBasesApi, SetDataOfAnUnknownIdWritesNothing) {
    auto res = setData("cvt00000000000000000", {{"name", "n"}}, "{}", a_, {a_, b_});
    EXPECT_FALSE(res.at("status").as_bool());
    EXPECT_EQ(text(res.at("msg")), "record not found");
    // Read from the database directly, because the routes answer "record not found" for this id
    // whether or not stray rows exist.
    auto s = core::DBS();
    auto rows = models::FilesRelatedPerformerBasesModel::ListByFilesBasesID(s, "cvt00000000000000000");
    // A list query without matches succeeds with an empty list, while the lookup of a single
    // setting below fails when there is no row.
    ASSERT_TRUE(rows);
    EXPECT_TRUE(rows->empty());
    auto setting = models::FilesBasesSettingModel::InfoByFilesBasesID(s, "cvt00000000000000000");
    EXPECT_FALSE(setting);
}

TEST_P(FilesBasesApi, SortWritesAllOrNothing) {
    const std::string x = text(newFilesBase(unique("fb"), a_).at("id"));
    const std::string y = text(newFilesBase(unique("fb"), a_).at("id"));
    // Read before the call, because y is left out of the sort data and has to keep whatever place
    // it was given at creation.
    const auto yBefore = details(y).at("sort").as_int64();
    EXPECT_TRUE(ok("PUT", "/api/filesBases/sort", {{"sortData", {{{"id", x}, {"sort", 70}}}}}).as_bool());
    EXPECT_EQ(details(x).at("sort").as_int64(), 70);
    EXPECT_EQ(details(y).at("sort").as_int64(), yBefore);  // not listed: unchanged

    // The second entry has no id: the statement is refused and the first one is undone.
    Answer a = callJson("PUT", "/api/filesBases/sort",
                    json::value{{"sortData", {{{"id", x}, {"sort", 71}}, {{"id", ""}, {"sort", 1}}}}});
    EXPECT_FALSE(a.ok());
    EXPECT_EQ(a.code(), 1);
    EXPECT_EQ(details(x).at("sort").as_int64(), 70);

    // An object in place of the array is refused when the request is read, with code 5, unlike the
    // failed write above, which answers 1.
    EXPECT_EQ(call("PUT", "/api/filesBases/sort", R"({"sortData":{}})").code(), 5);
}

// TEST_P alone runs nothing; this line instantiates the tests of the fixture for the database
// engines.
TROVIX_DB_ENGINES(FilesBasesApi);

}  // namespace
}  // namespace libtest
