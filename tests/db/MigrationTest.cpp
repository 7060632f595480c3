// The migration run at start: once per database, in order, with its initial data and keyword
// fills, on both engines.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "models/Entities.h"
#include "models/Migrations.h"
#include "support/Database.h"

namespace {

class MigrationTest : public ::testing::TestWithParam<std::string> {
protected:
    bool isMysql() const { return GetParam() == "mysql"; }
    std::unique_ptr<testsupport::TestDatabase> fresh(bool migrated) {
        return testsupport::NewTestDatabase(GetParam(), migrated);
    }
    static std::vector<std::string> applied(db::Session& s) {
        auto ids = s.pluck<std::string>(db::Query::table("migrations").select("id").order("id"));
        EXPECT_TRUE(ids) << ids.error().text();
        return ids ? *ids : std::vector<std::string>{};
    }
    static std::int64_t count(db::Session& s, std::string_view table) {
        auto n = s.count(db::Query::table(table));
        EXPECT_TRUE(n) << n.error().text();
        return n ? *n : -1;
    }
};

const std::vector<std::string> kAllSorted{"coverPosterModeConvert", "initApp", "initData",
                                          "update_performer_keywords", "update_resources_keywords",
                                          "update_tag_keywords"};

TEST_P(MigrationTest, FreshDatabaseGetsDefaultsOnceAndSecondRunWritesNothing) {
    auto t = fresh(true);
    auto s = t->handle->session();
    EXPECT_EQ(applied(s), kAllSorted);
    auto fb = s.find<models::FilesBases>(db::tableOf<models::FilesBases>());
    auto pb = s.find<models::PerformerBases>(db::tableOf<models::PerformerBases>());
    auto rel = s.find<models::FilesRelatedPerformerBases>(db::tableOf<models::FilesRelatedPerformerBases>());
    auto set = s.find<models::FilesBasesSetting>(db::tableOf<models::FilesBasesSetting>());
    ASSERT_TRUE(fb && pb && rel && set);
    ASSERT_EQ(fb->size(), 1u);
    ASSERT_EQ(pb->size(), 1u);
    ASSERT_EQ(rel->size(), 1u);
    ASSERT_EQ(set->size(), 1u);
    EXPECT_EQ(fb->at(0).name, "Default");
    EXPECT_TRUE(fb->at(0).status);
    EXPECT_EQ(fb->at(0).sort, 0);
    EXPECT_EQ(fb->at(0).id.size(), 20u);
    EXPECT_EQ(pb->at(0).name, "Default");
    EXPECT_EQ(fb->at(0).addTime, pb->at(0).addTime);
    EXPECT_FALSE(fb->at(0).addTime.IsZero());
    EXPECT_EQ(rel->at(0).filesBases_id, fb->at(0).id);
    EXPECT_EQ(rel->at(0).performerBases_id, pb->at(0).id);
    EXPECT_TRUE(rel->at(0).main);
    EXPECT_EQ(set->at(0).filesBases_id, fb->at(0).id);
    EXPECT_EQ(set->at(0).config_json_data, "");

    ASSERT_FALSE(models::DB_Init(s));
    EXPECT_EQ(applied(s), kAllSorted);
    for (auto table : {"filesBases", "performerBases", "filesRelatedPerformerBases", "filesBasesSetting"})
        EXPECT_EQ(count(s, table), 1) << table;
}

TEST_P(MigrationTest, ExistingRelationsAreKeptEvenWithoutMain) {
    auto t = fresh(false);
    auto s = t->handle->session();
    ASSERT_FALSE(models::autoMigrate(s));
    models::FilesBases fb;
    fb.id = "fb000000000000000001";
    fb.name = "Mine";
    fb.sort = 5;
    ASSERT_FALSE(s.create(fb));
    models::FilesRelatedPerformerBases rel;
    rel.id = "rel00000000000000001";
    rel.filesBases_id = fb.id;
    rel.performerBases_id = "pb000000000000000009";
    ASSERT_FALSE(s.create(rel));
    ASSERT_FALSE(models::DB_Init(s));
    auto rels = s.find<models::FilesRelatedPerformerBases>(db::tableOf<models::FilesRelatedPerformerBases>());
    ASSERT_TRUE(rels);
    ASSERT_EQ(rels->size(), 1u);
    EXPECT_FALSE(rels->at(0).main);
    EXPECT_EQ(count(s, "filesBases"), 1);
    EXPECT_EQ(count(s, "filesBasesSetting"), 1);
    EXPECT_EQ(count(s, "performerBases"), 1);  // "Default" created, but no relation to it
}

TEST_P(MigrationTest, KeywordMigrationsFillExistingRows) {
    auto t = fresh(false);
    auto s = t->handle->session();
    ASSERT_FALSE(models::autoMigrate(s));  // tables of an older install, no migration records
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO performer (id, name, aliasName, keyWords) VALUES (?, ?, ?, ?)",
                                "p0000000000000000001", "张三", "小张 Z3", "old")));
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO resources (id, title) VALUES (?, ?)", "r0000000000000000001", "电影2 Movie")));
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO tag (id, name) VALUES (?, ?)", "t0000000000000000001", "重庆")));
    ASSERT_FALSE(models::DB_Init(s));
    auto p = s.first<models::Performer>(db::tableOf<models::Performer>());
    auto r = s.first<models::Resources>(db::tableOf<models::Resources>());
    auto tag = s.first<models::Tag>(db::tableOf<models::Tag>());
    ASSERT_TRUE(p && r && tag);
    EXPECT_EQ(p->keyWords, "zsxz");
    EXPECT_EQ(r->keyWords, "dy");
    EXPECT_EQ(tag->keyWords, "zq");
}

TEST_P(MigrationTest, OldResourcesTableIsConvertedAndCompleted) {
    auto t = fresh(false);
    auto s = t->handle->session();
    const auto& d = s.dialect();
    ASSERT_TRUE(s.exec(db::Bound{"CREATE TABLE " + d.quote("resources") + " (" + d.quote("id") + " char(20), " +
                                     d.quote("title") + " varchar(200), " + d.quote("coverPosterMode") +
                                     " varchar(20), PRIMARY KEY (" + d.quote("id") + "))",
                                 {}}));
    // SQLite keeps any text in the column; MySQL cannot turn 'a1' into an integer column.
    std::vector<std::pair<std::optional<std::string>, std::string>> cases{
        {"3", "3"}, {"12", "12"}, {std::nullopt, "0"}, {"", "0"}, {"abc", "0"}};
    if (!isMysql()) cases.push_back({"a1", "a1"});
    for (std::size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(s.exec(db::Cond("INSERT INTO resources (id, title, coverPosterMode) VALUES (?, ?, ?)",
                                    "r" + std::to_string(i), "t", cases[i].first)));
    ASSERT_FALSE(models::DB_Init(s));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string v = "?";
        ASSERT_FALSE(s.query(db::Cond("SELECT coverPosterMode FROM resources WHERE id = ?", "r" + std::to_string(i)).render(),
                             {db::CellKind::Text}, [&](auto& c) { v = c[0].null ? "NULL" : c[0].text; }));
        EXPECT_EQ(v, cases[i].second) << "case " << i;
    }
    auto row = s.first<models::Resources>(db::tableOf<models::Resources>().where("id = ?", "r0"));
    ASSERT_TRUE(row) << row.error().text();  // every declared column exists now
    EXPECT_EQ(row->title, "t");
    EXPECT_TRUE(row->status);  // an added column fills existing rows with its default
}

TEST_P(MigrationTest, FailureStopsTheRunAndTheNextStartResumes) {
    auto t = fresh(false);
    auto s = t->handle->session();
    ASSERT_FALSE(models::autoMigrate(s));
    const std::string trigger = isMysql()
        ? "CREATE TRIGGER refuse BEFORE INSERT ON performerBases FOR EACH ROW "
          "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'"
        : "CREATE TRIGGER refuse BEFORE INSERT ON performerBases BEGIN SELECT RAISE(ABORT, 'refused by test'); END";
    ASSERT_TRUE(s.exec(db::Bound{trigger, {}}));
    const auto err = models::DB_Init(s);
    ASSERT_TRUE(err);
    EXPECT_NE(err.text().find("refused by test"), std::string::npos) << err.text();
    EXPECT_EQ(applied(s), (std::vector<std::string>{"coverPosterModeConvert", "initApp"}));
    ASSERT_TRUE(s.exec(db::Bound{"DROP TRIGGER refuse", {}}));
    ASSERT_FALSE(models::DB_Init(s));
    EXPECT_EQ(applied(s), kAllSorted);
    EXPECT_EQ(count(s, "filesBases"), 1);  // the files base written before the failure is reused
    EXPECT_EQ(count(s, "performerBases"), 1);
}

TEST_P(MigrationTest, UnknownRecordedIdsAreIgnored) {
    auto t = fresh(true);
    auto s = t->handle->session();
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO migrations (id) VALUES (?)", "from_a_newer_version")));
    ASSERT_FALSE(models::DB_Init(s));
    EXPECT_EQ(applied(s).size(), kAllSorted.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, MigrationTest, ::testing::Values("sqlite3", "mysql"),
                         [](const auto& i) { return i.param; });

}  // namespace
