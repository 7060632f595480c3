// The play record: hot of the resource and of its tags, time and file, counted in the database.
#include <thread>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "core/Id.h"
#include "models/TagModel.h"
#include "processors/Resources.h"
#include "support/Database.h"

namespace {

class PlayRecord : public testsupport::DbTest {};

// The resource starts with hot 4 and carries three of the four tags. One play must give 5 for it,
// 1 for each linked tag and leave the fourth at 0.
TEST_P(PlayRecord, RaisesResourceAndTagsByOneEach) {
    const std::string fb = core::GenerateUniqueID();
    db::Session s = session();
    std::string t1 = restest::addTag(s, fb, "a", 1), t2 = restest::addTag(s, fb, "b", 2),
                t3 = restest::addTag(s, fb, "c", 3), other = restest::addTag(s, fb, "d", 4);
    std::string res = restest::addResource(s, {fb, "played", "", "", 0, "", 4, "", "", "2024-01-01 00:00:00", {}, {t1, t2, t3}});

    auto resource = processors::Resources{}.Info(res);
    ASSERT_TRUE(resource.ok());
    // The call returns an error value that tests false on success, so ASSERT_FALSE means the play
    // was recorded.
    ASSERT_FALSE(processors::Resources{}.UpdateResourcePlay(*resource, "/m/ep1.mp4"));

    auto after = processors::Resources{}.Info(res);
    ASSERT_TRUE(after.ok());
    EXPECT_EQ(after->hot, 5);
    EXPECT_EQ(after->lastPlayFile, "/m/ep1.mp4");
    EXPECT_FALSE(after->lastPlayTime.IsZero());
    for (const auto& tag : *after->tags) EXPECT_EQ(tag.hot, 1) << tag.name;
    EXPECT_EQ(models::TagModel::InfoByID(s, other)->hot, 0);
}

TEST_P(PlayRecord, CountsFromZeroWhenHotIsUnsetAndCountsConcurrentPlays) {
    const std::string fb = core::GenerateUniqueID();
    db::Session s = session();
    std::string tag = restest::addTag(s, fb, "t", 1);
    std::string res = restest::addResource(s, {fb, "old row", "", "", 0, "", 0, "", "", "2024-01-01 00:00:00", {}, {tag}});
    // NULL is set by SQL because addResource takes a number. Plain NULL + 1 stays NULL in SQL, so
    // the count has to treat NULL as 0.
    ASSERT_TRUE(s.exec(db::Cond("UPDATE resources SET hot = NULL WHERE id = ?", res)).ok());

    auto resource = processors::Resources{}.Info(res);
    ASSERT_TRUE(resource.ok());
    // All four threads pass the same snapshot, read before any play. Writing back snapshot plus
    // one would end at 1, so reaching 4 needs an increment made in the database.
    std::vector<std::thread> players;
    for (int i = 0; i < 4; ++i) {
        players.emplace_back([&] { EXPECT_FALSE(processors::Resources{}.UpdateResourcePlay(*resource, "")); });
    }
    // The threads hold resource by reference and must end before it is read again or goes out of
    // scope.
    for (auto& p : players) p.join();
    auto after = processors::Resources{}.Info(res);
    EXPECT_EQ(after->hot, 4);
    EXPECT_EQ(after->tags->front().hot, 4);
}

// With an empty tag list the tag update must touch no row, not every row: the unlinked tag of the
// same files base stays at 0.
TEST_P(PlayRecord, ResourceWithoutTagsChangesNoTag) {
    const std::string fb = core::GenerateUniqueID();
    db::Session s = session();
    std::string tag = restest::addTag(s, fb, "untouched", 1);
    std::string res = restest::addResource(s, fb, "no tags", "2024-01-01 00:00:00");
    auto resource = processors::Resources{}.Info(res);
    ASSERT_FALSE(processors::Resources{}.UpdateResourcePlay(*resource, "x"));
    EXPECT_EQ(processors::Resources{}.Info(res)->hot, 1);
    EXPECT_EQ(models::TagModel::InfoByID(s, tag)->hot, 0);
}

TROVIX_DB_ENGINES(PlayRecord);

}  // namespace
