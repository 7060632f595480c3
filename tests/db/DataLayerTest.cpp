// The data-layer rules every catalogue query relies on, on both engines.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/Database.h"
#include "db/NoWaitRead.h"
#include "models/Entities.h"
#include "models/Relations.h"
#include "support/Database.h"

namespace {

using models::Performer;
using testsupport::DbTest;

// Shared helpers for tests that run once per engine. Rows stay in the suite's database from one
// test to the next, so each test filters by its own ids or by a name no other test uses. read and
// count open a session of their own, so they see what was committed, not the open work of the
// session under test.
class DataLayerTest : public DbTest {
protected:
    // Ids unique within the suite's shared database.
    static std::string id(const std::string& prefix) {
        // Builds ids of 20 characters: prefix "p" and number 1 give "p", 18 zeros and "1". Thanks
        // to the padding, ids with one prefix sort in the order they were made, which the paging
        // and relation tests use. Prefix and digits together must not exceed 20, as the unsigned
        // subtraction would wrap. The counter is atomic because the concurrent test calls this
        // from several threads.
        static std::atomic<int> n{0};
        const std::string digits = std::to_string(++n);
        return prefix + std::string(20 - prefix.size() - digits.size(), '0') + digits;
    }
    Performer performer(const std::string& name) {
        Performer p;
        p.id = id("p");
        p.performerBases_id = "base";
        p.name = name;
        p.addTime = datatype::CustomTime::now();
        return p;
    }
    Performer read(const std::string& pid) {
        auto s = session();
        auto p = s.first<Performer>(db::tableOf<Performer>().where("id = ?", pid));
        EXPECT_TRUE(p) << p.error().text();
        // A failed read is recorded above and a blank record returned, so the caller's comparisons
        // go on without dereferencing an error. ASSERT cannot be used here, as it needs a function
        // returning void.
        return p ? *p : Performer{};
    }
    std::int64_t count(const db::Query& q) {
        auto s = session();
        auto n = s.count(q);
        EXPECT_TRUE(n) << n.error().text();
        // No real count is -1, so a failed query cannot pass for an expected number, not even for
        // 0.
        return n ? *n : -1;
    }
};

TEST_P(DataLayerTest, InsertGivesDefaultedFalseBooleansTheirDefault) {
    auto s = session();
    Performer p = performer("insert-rule");
    p.careerPerformer = false;
    p.careerDirector = false;
    p.status = false;
    // create cannot tell a false that was set from one never touched, so columns with the default
    // true get true. careerDirector stays false. Code that wants such a column false has to update
    // the row after the insert, as the next test does with status.
    ASSERT_FALSE(s.create(p));
    EXPECT_TRUE(p.careerPerformer);  // the record in memory takes the default too
    EXPECT_TRUE(p.status);
    const Performer back = read(p.id);
    EXPECT_TRUE(back.careerPerformer);
    EXPECT_TRUE(back.status);
    EXPECT_FALSE(back.careerDirector);
    EXPECT_EQ(back.aliasName, "");  // empty text stays empty, not NULL
    EXPECT_EQ(count(db::tableOf<Performer>().where("id = ? AND aliasName IS NULL", p.id)), 0);

    models::FilesBases fb;
    fb.id = id("fb");
    ASSERT_FALSE(s.create(fb));
    auto fbBack = s.first<models::FilesBases>(db::tableOf<models::FilesBases>().where("id = ?", fb.id));
    ASSERT_TRUE(fbBack);
    EXPECT_FALSE(fbBack->status);  // no column default: false stays false
    EXPECT_TRUE(fbBack->addTime.IsZero());
    // The zero time is stored as NULL and read back as the zero time, unlike empty text, which is
    // stored as it is.
    EXPECT_EQ(count(db::tableOf<models::FilesBases>().where("id = ? AND addTime IS NULL", fb.id)), 1);
}

TEST_P(DataLayerTest, UpdateWritesExactlyTheNamedColumns) {
    auto s = session();
    Performer p = performer("before");
    p.stars = 3;
    p.cup = "B";
    ASSERT_FALSE(s.create(p));
    // A copy, so that p keeps the values first stored for the comparisons below.
    Performer change = p;
    change.name = "after";
    change.status = false;
    change.stars = 0;
    change.cup = "Z";  // not named: must stay "B"
    // Naming a column is enough for its value to be written, even false or 0; the default rule of
    // create does not apply to update.
    ASSERT_FALSE(s.update(change, {"name", "status", "stars"}));
    const Performer back = read(p.id);
    EXPECT_EQ(back.name, "after");
    EXPECT_FALSE(back.status);
    EXPECT_EQ(back.stars, 0);
    EXPECT_EQ(back.cup, "B");
    EXPECT_EQ(back.addTime, p.addTime);  // stored digits come back unchanged
    // The same values again change no row on MySQL: still no error.
    EXPECT_FALSE(s.update(change, {"name", "status", "stars"}));
}

TEST_P(DataLayerTest, UpdateEdgeCases) {
    auto s = session();
    Performer ghost = performer("ghost");
    EXPECT_FALSE(s.update(ghost, {"name"}));  // no such row: success without effect
    EXPECT_EQ(count(db::tableOf<Performer>().where("id = ?", ghost.id)), 0);
    // Without a key the update would have no row to aim at, so it is refused instead of touching
    // the whole table. The delete with an empty condition below is refused for the same reason.
    ghost.id.clear();
    EXPECT_EQ(s.update(ghost, {"name"}).text(), "WHERE conditions required");
    EXPECT_EQ(s.deleteWhere<Performer>(db::Cond()).text(), "WHERE conditions required");
    // The key is filled again so that the unknown column is what causes the error.
    ghost.id = "x";
    EXPECT_TRUE(s.update(ghost, {"noSuchColumn"}));
    // A setting row is keyed by its files base.
    models::FilesBasesSetting set;
    // This table has no id column of its own in use here: update must find the row through
    // filesBases_id and leave the column that was not named empty.
    set.filesBases_id = id("fbs");
    ASSERT_FALSE(s.create(set));
    set.config_json_data = R"({"a":1})";
    set.nfo_json_data = "not written";
    ASSERT_FALSE(s.update(set, {"config_json_data"}));
    auto back = s.first<models::FilesBasesSetting>(
        db::tableOf<models::FilesBasesSetting>().where("filesBases_id = ?", set.filesBases_id));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->config_json_data, R"({"a":1})");
    EXPECT_EQ(back->nfo_json_data, "");
}

TEST_P(DataLayerTest, MissingRowIsRecordNotFound) {
    auto s = session();
    auto r = s.first<Performer>(db::tableOf<Performer>().where("id = ?", "does-not-exist"));
    // first treats no row as an error with its own test function, while find returns success with
    // an empty list. Callers of first have to tell this case apart from a real database failure.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "record not found");
    EXPECT_TRUE(db::IsRecordNotFound(r.error()));
    auto list = s.find<Performer>(db::tableOf<Performer>().where("id = ?", "does-not-exist"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
}

TEST_P(DataLayerTest, FirstTakesLowestPrimaryKey) {
    auto s = session();
    Performer b = performer("same-name"), a = performer("same-name");
    // b has the lower number and is inserted first, but the new prefixes reverse the key order:
    // "aa" sorts before "zz". Getting a back therefore shows ordering by key, not by insertion.
    // Cutting two characters keeps the length at 20.
    b.id = "zz" + b.id.substr(2);
    a.id = "aa" + a.id.substr(2);
    ASSERT_FALSE(s.create(b));
    ASSERT_FALSE(s.create(a));
    auto r = s.first<Performer>(db::tableOf<Performer>().where("name = ?", "same-name"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, a.id);
}

TEST_P(DataLayerTest, InListsExpandAndEmptyListMatchesNothing) {
    auto s = session();
    std::vector<Performer> ps{performer("in-1"), performer("in-2"), performer("in-3")};
    ASSERT_FALSE(s.createMany(ps));
    const std::vector<std::string> two{ps[0].id, ps[2].id};
    // One marker takes the whole list and grows to as many values as it holds, here two of the
    // three rows.
    EXPECT_EQ(count(db::tableOf<Performer>().where("id IN (?)", two)), 2);
    EXPECT_EQ(count(db::tableOf<Performer>().where("id IN (?)", std::vector<std::string>{})), 0);
    // NOT IN with an empty list also matches nothing, though plain logic would let every row
    // through. A caller that means "exclude none" must leave the condition out.
    EXPECT_EQ(count(db::tableOf<Performer>().where("id NOT IN (?)", std::vector<std::string>{})), 0);
    auto deleted = s.exec(db::Cond("DELETE FROM performer WHERE id IN (?)", std::vector<std::string>{}));
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, 0);
    // Client text stays a value, never SQL.
    EXPECT_EQ(count(db::tableOf<Performer>().where("name = ?", "x' OR '1'='1")), 0);
}

TEST_P(DataLayerTest, CountIgnoresOrderLimitAndOffset) {
    auto s = session();
    std::vector<Performer> ps;
    for (int i = 0; i < 5; ++i) ps.push_back(performer("paged"));
    ASSERT_FALSE(s.createMany(ps));
    auto q = db::tableOf<Performer>().where("name = ?", "paged");
    EXPECT_EQ(count(q), 5);
    // Ids rise with creation, so the descending order is ps[4] down to ps[0]; skipping two puts
    // ps[2] first and ps[1] second.
    auto page = s.find<Performer>(q.order("id DESC").limit(2).offset(2));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_EQ(page->at(0).id, ps[2].id);
    // The total stays 5 although the page held two rows, so one query can serve both the page and
    // its total.
    EXPECT_EQ(count(q), 5);
}

TEST_P(DataLayerTest, MultiRowInsertAcrossStatementsIsAllOrNothing) {
    auto s = session();
    const std::string res = id("r");
    std::vector<models::ResourcesTags> links;
    for (int i = 0; i < 2500; ++i) {  // more rows than one statement carries
        models::ResourcesTags l;
        l.id = id("l");
        l.resources_id = res;
        l.tag_id = "t" + std::to_string(i);
        links.push_back(l);
    }
    ASSERT_FALSE(s.createMany(links));
    EXPECT_EQ(count(db::tableOf<models::ResourcesTags>().where("resources_id = ?", res)), 2500);

    const std::string res2 = id("r");
    for (auto& l : links) {
        // The first 2500 rows are stored, so the links need fresh ids; otherwise the very first
        // statement would already fail.
        l.id = id("l");
        l.resources_id = res2;
    }
    // The clash sits in the last row, when the earlier statements have already succeeded. The
    // count of 0 below thus shows that their rows were taken back too.
    links.back().id = links.front().id;  // a duplicate key in the last statement
    EXPECT_TRUE(s.createMany(links));
    EXPECT_EQ(count(db::tableOf<models::ResourcesTags>().where("resources_id = ?", res2)), 0);
}

TEST_P(DataLayerTest, NestedTransactionsAreSavepoints) {
    auto s = session();
    Performer a = performer("tx-a"), b = performer("tx-b"), c = performer("tx-c");
    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        // Returning an error from the callback is what rolls a transaction back; an empty error
        // commits it.
        if (auto e = tx.create(a)) return e;
        auto inner = tx.transaction([&](db::Session& in) -> utils::Error {
            // The outer transaction is depth 1, the one inside it depth 2.
            EXPECT_EQ(in.transactionDepth(), 2);
            if (auto e = in.create(b)) return e;
            return utils::Error::plain("inner failed");
        });
        // The inner error is handed back as a value and the outer callback does not pass it on.
        // Only b is undone, and work goes on with c: a and c are stored, which gives the 2 below.
        EXPECT_EQ(inner.text(), "inner failed");
        return tx.create(c);
    });
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(count(db::tableOf<Performer>().where("id IN (?)", std::vector<std::string>{a.id, b.id, c.id})), 2);
    EXPECT_EQ(count(db::tableOf<Performer>().where("id = ?", b.id)), 0);

    Performer d = performer("tx-d");
    err = s.transaction([&](db::Session& tx) -> utils::Error {
        if (auto e = tx.create(d)) return e;
        // Here the inner error is returned by the outer callback as well, so d, created before the
        // savepoint, is undone too.
        return tx.transaction([&](db::Session&) { return utils::Error::plain("fails the whole"); });
    });
    EXPECT_EQ(err.text(), "fails the whole");
    EXPECT_EQ(count(db::tableOf<Performer>().where("id = ?", d.id)), 0);

    Performer e = performer("tx-e");
    EXPECT_THROW(s.transaction([&](db::Session& tx) -> utils::Error {
        (void)tx.create(e);
        // An exception must roll back like an error and still reach the caller. Depth 0 afterwards
        // shows that the session is not left inside a transaction.
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    EXPECT_EQ(s.transactionDepth(), 0);
    EXPECT_EQ(count(db::tableOf<Performer>().where("id = ?", e.id)), 0);
}

// The reads of the threads that must not wait keep their prepared statement from read to read;
// each read still sees what was committed last, on SQLite even while a write is open. MySQL
// would need a round trip, so they give nothing there.
TEST_P(DataLayerTest, ReadsWithoutWaitingSeeEveryCommittedChange) {
    static const std::string sql = "SELECT name FROM performer WHERE id = ?";
    auto readName = [&](const std::string& pid) {
        return db::readTextWithoutWaiting(*database().handle, sql.c_str(), pid);
    };
    auto s = session();
    Performer p = performer("first name");
    ASSERT_FALSE(s.create(p));
    // On MySQL even an existing row gives nothing, so callers need another way to the value; the
    // rest of the test is about SQLite.
    if (isMysql()) {
        EXPECT_EQ(readName(p.id), std::nullopt);
        return;
    }
    EXPECT_EQ(readName(p.id), "first name");
    // The repeated read goes through the kept statement, which must start over and not carry on
    // after its last row.
    EXPECT_EQ(readName(p.id), "first name");
    EXPECT_EQ(readName("does-not-exist"), std::nullopt);

    p.name = "second name";
    ASSERT_FALSE(s.update(p, {"name"}));
    EXPECT_EQ(readName(p.id), "second name");

    auto err = s.transaction([&](db::Session& tx) -> utils::Error {
        p.name = "not yet committed";
        if (auto e = tx.update(p, {"name"})) return e;
        // Runs while the update is open and must see the old name at once. It therefore cannot
        // share the transaction's connection, which would show the uncommitted name.
        EXPECT_EQ(readName(p.id), "second name");
        return {};
    });
    ASSERT_FALSE(err) << err.text();
    EXPECT_EQ(readName(p.id), "not yet committed");

    // A commit of another program (the sqlite3 shell; this process counts none of its commits)
    // shows too, within a second.
    const std::string update = "sqlite3 -cmd '.timeout 5000' '" + database().handle->options().sqlitePath +
                               "' \"UPDATE performer SET name = 'another program' WHERE id = '" + p.id + "'\"";
    // The shell waits up to 5000 ms for a lock, so a short write elsewhere does not fail it. A
    // result other than 0 also covers a missing sqlite3 program.
    ASSERT_EQ(std::system(update.c_str()), 0) << update;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls because the foreign commit may show late. Five seconds leave room beyond the one
    // second expected; if they run out, the check after the loop reports the name last read.
    while (readName(p.id) != "another program" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(readName(p.id), "another program");

    ASSERT_FALSE(s.deleteWhere<Performer>(db::Cond("id = ?", p.id)));
    EXPECT_EQ(readName(p.id), std::nullopt);
}

TEST_P(DataLayerTest, RelationsLoadForAPageWithEmptyListsForNone) {
    auto s = session();
    models::Resources r1, r2;
    r1.id = id("r");
    r2.id = id("r");
    ASSERT_FALSE(s.create(r1));
    ASSERT_FALSE(s.create(r2));
    models::Tag t1, t2;
    t1.id = id("t");
    t1.name = "second";
    // The tag created first has the higher sort value, so the expected order "first", "second" can
    // come from sort but not from creation. The two episodes are set up the same way.
    t1.sort = 2;
    t2.id = id("t");
    t2.name = "first";
    t2.sort = 1;
    ASSERT_FALSE(s.create(t1));
    ASSERT_FALSE(s.create(t2));
    Performer p = performer("linked");
    ASSERT_FALSE(s.create(p));
    std::vector<models::ResourcesTags> tagLinks{{id("l"), r1.id, t1.id, 0}, {id("l"), r1.id, t2.id, 0}};
    std::vector<models::ResourcesPerformers> perfLinks{{id("l"), r1.id, p.id, 0}, {id("l"), r1.id, "no-such-performer", 0}};
    // The same performer is linked as director too: both lists are filled from performer rows,
    // each through its own link table.
    std::vector<models::ResourcesDirectors> dirLinks{{id("l"), r1.id, p.id, 0}};
    std::vector<models::ResourcesDramaSeries> eps(2);
    eps[0].id = id("e"); eps[0].resources_id = r1.id; eps[0].src = "/b.mp4"; eps[0].sort = 1;
    eps[1].id = id("e"); eps[1].resources_id = r1.id; eps[1].src = "/a.mp4"; eps[1].sort = 0;
    ASSERT_FALSE(s.createMany(tagLinks));
    ASSERT_FALSE(s.createMany(perfLinks));
    ASSERT_FALSE(s.createMany(dirLinks));
    ASSERT_FALSE(s.createMany(eps));

    // r1 received its id before r2, so ordering by id puts it at index 0, the one with all the
    // links.
    auto page = s.find<models::Resources>(db::tableOf<models::Resources>().where("id IN (?)", std::vector<std::string>{r1.id, r2.id}).order("id"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 2u);
    EXPECT_FALSE(page->at(0).tags.has_value());  // not loaded yet
    // Fills the lists in place on the records of the page.
    ASSERT_FALSE(models::LoadResourceRelations(s, *page));
    const auto& a = page->at(0);
    ASSERT_EQ(a.tags->size(), 2u);
    EXPECT_EQ(a.tags->at(0).name, "first");
    EXPECT_EQ(a.tags->at(1).name, "second");
    ASSERT_EQ(a.performers->size(), 1u);  // a link to a missing performer shows nothing
    EXPECT_EQ(a.performers->at(0).id, p.id);
    ASSERT_EQ(a.directors->size(), 1u);
    EXPECT_EQ(a.directors->at(0).id, p.id);
    ASSERT_EQ(a.dramaSeries->size(), 2u);
    EXPECT_EQ(a.dramaSeries->at(0).src, "/a.mp4");
    const auto& b = page->at(1);
    // An optional that holds an empty list means "loaded, none found", and one without a value
    // means "not loaded". A resource without links has to end up in the first state.
    EXPECT_TRUE(b.tags && b.tags->empty());
    EXPECT_TRUE(b.performers && b.performers->empty());
    EXPECT_TRUE(b.directors && b.directors->empty());
    EXPECT_TRUE(b.dramaSeries && b.dramaSeries->empty());
}

TEST_P(DataLayerTest, RelationsOfAPageTakeOneQueryEach) {
    std::vector<std::string> statements;
    db::Options o = core::databaseOptions(database().config);
    // The observer writes into statements by reference, so the vector is declared before the pool
    // and outlives it.
    o.observer = [&](const db::Bound& b) { statements.push_back(b.sql); };
    auto pool = db::Database::open(o);
    ASSERT_TRUE(pool) << pool.error().text();
    auto s = (*pool)->session();
    std::vector<models::Resources> page(60);
    for (auto& r : page) r.id = id("rq");
    ASSERT_FALSE(s.createMany(page));
    // Drops the statements of the insert, leaving those of the loading to be counted.
    statements.clear();
    ASSERT_FALSE(models::LoadResourceRelations(s, page));
    // One query each for tags, performers, directors and episodes, whatever the page size. Loading
    // per resource would take 4 × 60 = 240.
    ASSERT_EQ(statements.size(), 4u);
    for (const auto& sql : statements) EXPECT_NE(sql.find("IN (:p0,:p1,"), std::string::npos) << sql;
}

TEST_P(DataLayerTest, FilesBaseDetailsWithoutSettingGetAnEmptyOne) {
    auto s = session();
    models::FilesBases fb;
    fb.id = id("fbd");
    fb.name = "details";
    ASSERT_FALSE(s.create(fb));
    models::FilesRelatedPerformerBases rel;
    rel.id = id("rel");
    rel.filesBases_id = fb.id;
    rel.performerBases_id = "pb";
    rel.main = true;
    ASSERT_FALSE(s.create(rel));
    // The details type reads the same row that was created as FilesBases above; its related bases
    // and setting are filled by the two loaders that follow.
    auto details = s.find<models::FilesBasesDetails>(db::tableOf<models::FilesBasesDetails>().where("id = ?", fb.id));
    ASSERT_TRUE(details);
    ASSERT_EQ(details->size(), 1u);
    ASSERT_FALSE(models::LoadFilesRelatedPerformerBases(s, *details));
    ASSERT_FALSE(models::LoadFilesBasesSetting(s, *details));
    const auto& d = details->front();
    EXPECT_EQ(d.name, "details");
    ASSERT_EQ(d.filesRelatedPerformerBases->size(), 1u);
    EXPECT_TRUE(d.filesRelatedPerformerBases->at(0).main);
    // No setting row exists, and the loader reports no error but leaves an empty setting. Its
    // empty filesBases_id tells it apart from a stored one.
    EXPECT_EQ(d.filesBasesSetting.filesBases_id, "");
    EXPECT_EQ(d.filesBasesSetting.config_json_data, "");
}

TEST_P(DataLayerTest, DialectUpsertNullOrderingAndLikeEscaping) {
    auto s = session();
    const auto& d = s.dialect();
    const std::string fbId = id("up");
    // The arguments are the table, the inserted columns, the key that may clash and the columns to
    // overwrite then. Run twice with one key, it must leave a single row with the later value.
    const std::string up = d.upsert("filesBasesSetting", {"filesBases_id", "config_json_data"}, "filesBases_id", {"config_json_data"});
    ASSERT_TRUE(s.exec(db::Cond(up, fbId, "one")));
    ASSERT_TRUE(s.exec(db::Cond(up, fbId, "two")));
    auto set = s.find<models::FilesBasesSetting>(db::tableOf<models::FilesBasesSetting>().where("filesBases_id = ?", fbId));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 1u);
    EXPECT_EQ(set->at(0).config_json_data, "two");

    const std::string fb = id("fbo");
    models::Resources played, never, literal;
    // As wildcards, "%_" would match any title that is not empty. Only this title contains the two
    // characters themselves, so finding it alone proves the escaping.
    played.id = id("r"); played.filesBases_id = fb; played.title = "50%_off";
    played.lastPlayTime = *datatype::CustomTime::parse("2024-03-05 14:07:09");
    never.id = id("r"); never.filesBases_id = fb; never.title = "500 off";
    literal.id = id("r"); literal.filesBases_id = fb; literal.title = "C:\\a\\b";
    ASSERT_FALSE(s.create(never));
    ASSERT_FALSE(s.create(played));
    ASSERT_FALSE(s.create(literal));
    // The resource without a play time holds NULL and must come last in both directions. literal
    // has no play time either and is filtered out to keep the result at two rows.
    for (bool desc : {true, false}) {
        auto rows = s.find<models::Resources>(db::tableOf<models::Resources>().where("filesBases_id = ?", fb)
                                                  .where("title != ?", literal.title)
                                                  .order(d.orderNullsLast("lastPlayTime", desc)));
        ASSERT_TRUE(rows) << rows.error().text();
        ASSERT_EQ(rows->size(), 2u);
        EXPECT_EQ(rows->front().id, played.id) << "descending " << desc;
    }
    // likeLiteral and kLikeEscape belong together: the first marks the special characters, the
    // second tells the database which mark is used.
    auto escaped = s.find<models::Resources>(db::tableOf<models::Resources>().where("filesBases_id = ?", fb)
        .where("title LIKE ?" + std::string(db::kLikeEscape), "%" + db::likeLiteral("%_") + "%"));
    ASSERT_TRUE(escaped);
    ASSERT_EQ(escaped->size(), 1u);
    EXPECT_EQ(escaped->front().id, played.id);
    // Here % keeps its meaning but the backslashes are plain text: the pattern finds "\a\" inside
    // C:\a\b. MySQL treats a backslash in LIKE as an escape by default and SQLite does not, so the
    // dialect has to prepare the pattern.
    auto backslash = s.find<models::Resources>(db::tableOf<models::Resources>().where("filesBases_id = ?", fb)
        .where("title LIKE ?", d.likeWildcards("%\\a\\%")));
    ASSERT_TRUE(backslash) << backslash.error().text();
    ASSERT_EQ(backslash->size(), 1u);
    EXPECT_EQ(backslash->front().id, literal.id);
    std::string order = d.randomOrder();
    // Checks that the engine accepts the random order expression; the resulting order is not
    // tested.
    EXPECT_TRUE(s.find<models::Resources>(db::tableOf<models::Resources>().where("filesBases_id = ?", fb).order(order)));
}

TEST_P(DataLayerTest, ConcurrentWritersWaitForEachOther) {
    // Six threads with 25 transactions each must leave 150 rows, so a lost or failed write shows
    // in the count as well.
    constexpr int kThreads = 6, kEach = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const std::string name = id("conc");
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i) {
                // Each round takes a session of its own from the shared pool; the threads share no
                // session, just the pool, the name and the failure counter.
                auto s = core::DBS();
                auto err = s.transaction([&](db::Session& tx) -> utils::Error {
                    Performer p = performer(name);
                    if (auto e = tx.create(p)) return e;
                    // A second write in the same transaction, so each one holds its write lock
                    // over more than one statement while the others wait.
                    return tx.update(p, {"stars"});
                });
                if (err) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count(db::tableOf<Performer>().where("name = ?", name)), kThreads * kEach);
    // After the rush the pool must have closed what exceeds its idle limit.
    EXPECT_LE(core::DB()->idleConnections(), core::DB()->options().maxIdle);
}

// TEST_P cases run for the parameter values they are instantiated with; this line supplies the
// engines.
TROVIX_DB_ENGINES(DataLayerTest);

}  // namespace
