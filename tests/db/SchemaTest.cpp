// The migrated schema on both engines: tables, columns and types, defaults, indexes.
#include <gtest/gtest.h>

#include "core/Database.h"
#include "models/Entities.h"
#include "models/Migrations.h"
#include "support/Database.h"

namespace {

using testsupport::DbTest;

template <class T>
void expectRecordMatchesSchema() {
    std::vector<std::string> declared;
    for (const auto& c : T::Schema().columns) declared.push_back(c.name);
    EXPECT_EQ(db::columnNames<T>(), declared) << T::TableName();
}

TEST(RecordMapping, EveryRecordMapsExactlyItsDeclaredColumns) {
    expectRecordMatchesSchema<models::FilesBases>();
    expectRecordMatchesSchema<models::FilesBasesSetting>();
    expectRecordMatchesSchema<models::FilesRelatedPerformerBases>();
    expectRecordMatchesSchema<models::PerformerBases>();
    expectRecordMatchesSchema<models::Performer>();
    expectRecordMatchesSchema<models::Resources>();
    expectRecordMatchesSchema<models::ResourcesDramaSeries>();
    expectRecordMatchesSchema<models::ResourcesPerformers>();
    expectRecordMatchesSchema<models::ResourcesDirectors>();
    expectRecordMatchesSchema<models::ResourcesTags>();
    expectRecordMatchesSchema<models::TagClass>();
    expectRecordMatchesSchema<models::Tag>();
    // Read shapes: the details record maps the files base's columns, relations are skipped.
    EXPECT_EQ(db::columnNames<models::FilesBasesDetails>(), db::columnNames<models::FilesBases>());
    EXPECT_EQ(db::columnNames<models::PerformerBasic>(),
              (std::vector<std::string>{"id", "name", "aliasName", "keyWords"}));
}

class SchemaTest : public DbTest {
protected:
    std::vector<std::pair<std::string, std::string>> columns(const std::string& table) {
        std::vector<std::pair<std::string, std::string>> out;
        auto s = session();
        auto err = s.query(s.dialect().tableColumns(table).render(), {db::CellKind::Text, db::CellKind::Text},
                           [&](std::vector<db::Cell>& c) { out.emplace_back(c[0].text, c[1].text); });
        EXPECT_FALSE(err) << err.text();
        return out;
    }
    std::vector<std::string> indexColumns(const std::string& table, const std::string& index) {
        auto s = session();
        const db::Cond q = isMysql()
            ? db::Cond("SELECT column_name FROM information_schema.statistics WHERE table_schema = DATABASE() "
                       "AND table_name = ? AND index_name = ? ORDER BY seq_in_index", table, index)
            : db::Cond("SELECT name FROM pragma_index_info(?) ORDER BY seqno", index);
        std::vector<std::string> out;
        auto err = s.query(q.render(), {db::CellKind::Text}, [&](std::vector<db::Cell>& c) { out.push_back(c[0].text); });
        EXPECT_FALSE(err) << err.text();
        return out;
    }
};

TEST_P(SchemaTest, TablesColumnsTypesAndIndexes) {
    const auto& d = core::DB()->dialect();
    ASSERT_EQ(models::allTables().size(), 12u);
    for (const db::TableDef* t : models::allTables()) {
        const auto have = columns(t->name);
        ASSERT_EQ(have.size(), t->columns.size()) << t->name;
        for (std::size_t i = 0; i < have.size(); ++i) {
            EXPECT_EQ(have[i].first, t->columns[i].name) << t->name;
            EXPECT_TRUE(d.sameType(have[i].second, t->columns[i].type))
                << t->name << "." << have[i].first << " is " << have[i].second;
        }
        for (const auto& idx : t->indexes) EXPECT_EQ(indexColumns(t->name, idx.name), idx.columns) << idx.name;
    }
    EXPECT_EQ(indexColumns("resourcesTags", "idx_ResourcesTags_tagID"),
              (std::vector<std::string>{"tag_id", "resources_id"}));
}

TEST_P(SchemaTest, ColumnDefaultsApplyToRawInserts) {
    auto s = session();
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO performer (id) VALUES (?)", "rawperformer00000001")));
    auto p = s.first<models::Performer>(db::tableOf<models::Performer>().where("id = ?", "rawperformer00000001"));
    ASSERT_TRUE(p) << p.error().text();
    EXPECT_TRUE(p->careerPerformer);
    EXPECT_FALSE(p->careerDirector);
    EXPECT_FALSE(p->retreatStatus);
    EXPECT_TRUE(p->status);
    EXPECT_TRUE(p->addTime.IsZero());
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO filesBases (id) VALUES (?)", "rawfilesbase00000001")));
    auto f = s.first<models::FilesBases>(db::tableOf<models::FilesBases>().where("id = ?", "rawfilesbase00000001"));
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->status);  // files bases declare no status default
    ASSERT_TRUE(s.exec(db::Cond("INSERT INTO tagClass (id) VALUES (?)", "rawtagclass000000001")));
    auto tc = s.first<models::TagClass>(db::tableOf<models::TagClass>().where("id = ?", "rawtagclass000000001"));
    ASSERT_TRUE(tc);
    EXPECT_TRUE(tc->leftShow);
    EXPECT_EQ(tc->hot, 0);
}

TEST_P(SchemaTest, SqliteRunsInWriteAheadLogMode) {
    if (isMysql()) GTEST_SKIP() << "journal mode is SQLite's";
    auto s = session();
    std::string mode, timeout;
    ASSERT_FALSE(s.query({"PRAGMA journal_mode", {}}, {db::CellKind::Text}, [&](auto& c) { mode = c[0].text; }));
    ASSERT_FALSE(s.query({"PRAGMA busy_timeout", {}}, {db::CellKind::Text}, [&](auto& c) { timeout = c[0].text; }));
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(timeout, "5000");
}

TROVIX_DB_ENGINES(SchemaTest);

}  // namespace
