// Rendering of conditions and queries into SQL with named placeholders (no database needed).
#include <gtest/gtest.h>

#include "datatype/CustomTime.h"
#include "db/Db.h"

namespace {

TEST(CondRender, NumbersPlaceholdersAndExpandsLists) {
    db::Cond c("a = ? AND id IN (?) AND b = ?", 7, std::vector<std::string>{"x", "y"}, "z");
    const db::Bound b = c.render();
    EXPECT_EQ(b.sql, "a = :p0 AND id IN (:p1,:p2) AND b = :p3");
    ASSERT_EQ(b.params.size(), 4u);
    EXPECT_EQ(std::get<std::int64_t>(b.params[0]), 7);
    EXPECT_EQ(std::get<std::string>(b.params[2]), "y");
}

TEST(CondRender, EmptyListMatchesNothing) {
    const db::Bound b = db::Cond("id IN (?)", std::vector<std::string>{}).render();
    EXPECT_EQ(b.sql, "id IN (NULL)");
    EXPECT_TRUE(b.params.empty());
}

TEST(CondRender, ValueConversions) {
    const db::Bound b = db::Cond("? ? ? ? ?", true, datatype::CustomTime(), std::optional<int>(), 2.5,
                                 std::string_view("t"))
                            .render();
    EXPECT_EQ(std::get<std::int64_t>(b.params[0]), 1);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.params[1]));  // unset time → NULL
    EXPECT_TRUE(std::holds_alternative<std::monostate>(b.params[2]));
    EXPECT_EQ(std::get<double>(b.params[3]), 2.5);
    EXPECT_EQ(std::get<std::string>(b.params[4]), "t");
}

TEST(CondRender, PlaceholderCountMustMatchArguments) {
    EXPECT_THROW(db::Cond("a = ? AND b = ?", 1), std::logic_error);
    EXPECT_THROW(db::Cond("a = 1", 1), std::logic_error);
}

TEST(CondRender, AnyAndAllGroupAndSkipEmptyParts) {
    const auto any = db::Cond::any({db::Cond("t LIKE ?", "%a%"), db::Cond(), db::Cond("t LIKE ?", "%b%")});
    EXPECT_EQ(any.render().sql, "(t LIKE :p0) OR (t LIKE :p1)");
    EXPECT_TRUE(db::Cond::all({}).empty());
    EXPECT_EQ(db::Cond::all({db::Cond("x = ?", 1)}).render().sql, "x = :p0");
}

TEST(QueryRender, SelectCountAndPagingPerDialect) {
    const db::Dialect sqlite(db::Engine::Sqlite), mysql(db::Engine::Mysql);
    auto q = db::Query::table("resources").where("filesBases_id = ?", "f").where("id IN (?)", std::vector<std::string>{"1"});
    q.order("addTime DESC").limit(50).offset(100);
    const auto s = q.selectSql(sqlite, {"id", "title"});
    EXPECT_EQ(s.sql, R"(SELECT "id", "title" FROM "resources" WHERE (filesBases_id = :p0) AND (id IN (:p1)) ORDER BY addTime DESC LIMIT 50 OFFSET 100)");
    const auto m = q.selectSql(mysql, {"id"});
    EXPECT_EQ(m.sql, "SELECT `id` FROM `resources` WHERE (filesBases_id = :p0) AND (id IN (:p1)) ORDER BY addTime DESC LIMIT 50 OFFSET 100");
    EXPECT_EQ(q.countSql(sqlite).sql, R"(SELECT COUNT(*) FROM "resources" WHERE (filesBases_id = :p0) AND (id IN (:p1)))");
}

TEST(QueryRender, NegativeLimitAndSmallOffset) {
    const db::Dialect d(db::Engine::Sqlite);
    EXPECT_EQ(db::Query::table("t").limit(-1).offset(0).selectSql(d, {"id"}).sql, R"(SELECT "id" FROM "t")");
    EXPECT_EQ(db::Query::table("t").offset(5).selectSql(d, {"id"}).sql, R"(SELECT "id" FROM "t" LIMIT -1 OFFSET 5)");
}

TEST(QueryRender, JoinsAndQualifiedDefaultColumns) {
    const db::Dialect d(db::Engine::Mysql);
    auto q = db::Query::from("tag AS t").join("LEFT JOIN tagClass AS tc ON t.tagClass_id = tc.id").qualify("t").where("tc.filesBases_id = ?", "f");
    EXPECT_EQ(q.selectSql(d, {"id", "name"}).sql,
              "SELECT t.`id`, t.`name` FROM tag AS t LEFT JOIN tagClass AS tc ON t.tagClass_id = tc.id WHERE (tc.filesBases_id = :p0)");
}

TEST(DialectText, QuotingAndLike) {
    const db::Dialect sqlite(db::Engine::Sqlite), mysql(db::Engine::Mysql);
    EXPECT_EQ(sqlite.quote(R"(a"b)"), R"("a""b")");
    EXPECT_EQ(mysql.quote("a`b"), "`a``b`");
    EXPECT_EQ(db::likeLiteral("50%_a!b"), "50!%!_a!!b");
    EXPECT_EQ(sqlite.likeWildcards(R"(%C:\a%)"), R"(%C:\a%)");
    EXPECT_EQ(mysql.likeWildcards(R"(%C:\a%)"), R"(%C:\\a%)");
}

}  // namespace
