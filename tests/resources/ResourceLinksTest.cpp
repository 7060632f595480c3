// The three link sets of a resource, kept by difference (service level, both engines).
#include <map>

#include <gtest/gtest.h>

#include "Catalogue.h"
#include "models/ResourceLinksModel.h"
#include "processors/ResourceLinks.h"
#include "processors/Resources.h"
#include "support/Database.h"

namespace {

using models::ResourceLinksModel;

// Reads a resource's stored link rows back as maps keyed by the linked id, so a test can compare a
// link's own row id and sort before and after a change. The three wrappers below differ only in
// the link type and the key column.
class ResourceLinks : public testsupport::DbTest {
protected:
    // The pointer to member chooses the key column, so one body serves all three link types. Rows
    // that share a key overwrite each other in the map, so its size counts distinct linked ids,
    // not rows.
    template <class Link>
    std::map<std::string, Link> linksOf(const std::string& resourceId, std::string Link::*foreign) {
        db::Session s = session();
        auto rows = ResourceLinksModel<Link>::ListByResourceID(s, resourceId);
        EXPECT_TRUE(rows.ok());
        std::map<std::string, Link> out;
        for (auto& r : *rows) out[r.*foreign] = r;
        return out;
    }
    std::map<std::string, models::ResourcesPerformers> performerLinks(const std::string& id) {
        return linksOf(id, &models::ResourcesPerformers::performer_id);
    }
    // Director links are keyed by performer_id as well: a director is a performer linked through
    // another table.
    std::map<std::string, models::ResourcesDirectors> directorLinks(const std::string& id) {
        return linksOf(id, &models::ResourcesDirectors::performer_id);
    }
    std::map<std::string, models::ResourcesTags> tagLinks(const std::string& id) {
        return linksOf(id, &models::ResourcesTags::tag_id);
    }
};

TEST_P(ResourceLinks, KeepsStoredRowsDeletesUnwantedAddsNew) {
    db::Session s = session();
    std::string A = restest::addPerformer(s, "A", ""), B = restest::addPerformer(s, "B", ""),
                C = restest::addPerformer(s, "C", "");
    std::string res = restest::addResource(s, {"fbLinks", "linked", "", "", 0, "", 0, "", "", "2024-01-01 00:00:00", {A, B}, {}});
    // A stored sort value that is not 0 must survive untouched.
    ASSERT_TRUE(s.exec(db::Cond("UPDATE resourcesPerformers SET sort = 7 WHERE performer_id = ?", B)).ok());
    // Taken after the UPDATE, so B is held with sort 7. Its row id is what later tells a kept row
    // from one deleted and inserted again.
    auto before = performerLinks(res);

    // Stored {A, B} against wanted {B, C}: A's row goes, B's stays as it is, C gets a new row. The
    // setter returns an error value, so false means success.
    ASSERT_FALSE(processors::ResourcesPerformers::SetResourcesPerformers(s, res, {B, C}));
    auto after = performerLinks(res);
    ASSERT_EQ(after.size(), 2u);
    // Uses count() because operator[] would insert an empty entry for A.
    EXPECT_FALSE(after.count(A));
    EXPECT_EQ(after[B].id, before[B].id);
    EXPECT_EQ(after[B].sort, 7);
    EXPECT_EQ(after[C].sort, 0);
    EXPECT_EQ(after[C].id.size(), 20u);

    // The same list in another order changes nothing.
    ASSERT_FALSE(processors::ResourcesPerformers::SetResourcesPerformers(s, res, {C, B}));
    auto same = performerLinks(res);
    // Equal row ids show that the reordered list caused no delete and reinsert; the sort column
    // does not follow the list's order either.
    EXPECT_EQ(same[B].id, after[B].id);
    EXPECT_EQ(same[C].id, after[C].id);
}

// P is linked both as performer and as director, so a clear that touched the wrong link table
// would show up in the director count.
TEST_P(ResourceLinks, EmptyWantedListClearsOnlyItsOwnSet) {
    db::Session s = session();
    std::string P = restest::addPerformer(s, "P", "");
    std::string T = restest::addTag(s, "fbLinks", "T", 1);
    std::string res = restest::addResource(s, {"fbLinks", "sets", "", "", 0, "", 0, "", "", "2024-01-01 00:00:00", {P}, {T}});
    ASSERT_FALSE(processors::ResourcesDirectors::SetResourcesDirectors(s, res, {P}));

    // An empty list means "no links wanted" and removes the whole set; it is not read as "leave
    // unchanged".
    ASSERT_FALSE(processors::ResourcesPerformers::SetResourcesPerformers(s, res, {}));
    EXPECT_TRUE(performerLinks(res).empty());
    EXPECT_EQ(directorLinks(res).size(), 1u);
    EXPECT_EQ(tagLinks(res).size(), 1u);

    ASSERT_FALSE(processors::ResourcesTags::SetResourcesTag(s, res, {}));
    EXPECT_TRUE(tagLinks(res).empty());
    EXPECT_EQ(directorLinks(res).size(), 1u);
}

TEST_P(ResourceLinks, UnknownIdsAreLinkedButNotListedAndDirectorsComeBack) {
    db::Session s = session();
    std::string D = restest::addPerformer(s, "Director", "");
    std::string res = restest::addResource(s, "fbLinks", "ghost", "2024-01-01 00:00:00");
    // No performer has this id, yet the setter succeeds: it stores the link without requiring the
    // performer to exist.
    ASSERT_FALSE(processors::ResourcesPerformers::SetResourcesPerformers(s, res, {"nosuchperformer00000"}));
    ASSERT_FALSE(processors::ResourcesDirectors::SetResourcesDirectors(s, res, {D}));
    EXPECT_EQ(performerLinks(res).size(), 1u);

    auto info = processors::Resources{}.Info(res);
    ASSERT_TRUE(info.ok());
    // The link row is there, but with no performer behind it Info leaves it out, rather than
    // failing or returning a blank entry.
    EXPECT_TRUE(info->performers->empty());
    ASSERT_EQ(info->directors->size(), 1u);
    EXPECT_EQ(info->directors->front().id, D);
}

TEST_P(ResourceLinks, RepeatsFoldIntoOneLinkAndUnwantedIdsLoseEveryRow) {
    db::Session s = session();
    // No tag is created for this id; the link rows alone matter here.
    const std::string t = "t0000000000000000000";
    std::string res = restest::addResource(s, "fbLinks", "repeat", "2024-01-01 00:00:00");
    ASSERT_FALSE(processors::ResourcesTags::SetResourcesTag(s, res, {t, t}));
    // Counts the rows directly, since the map from tagLinks would show one entry even if two rows
    // were stored.
    EXPECT_EQ(ResourceLinksModel<models::ResourcesTags>::ListByResourceID(s, res)->size(), 1u);

    // Rows written twice for one id by older data: the wanted id keeps one, and the last goes once
    // the id is no longer wanted.
    ASSERT_FALSE(s.exec(db::Cond("INSERT INTO resourcesTags (id, resources_id, tag_id, sort) VALUES (?, ?, ?, 0)",
                                 std::string("dupdupdupdupdupdup00"), res, t))
                     .error());
    // Two rows for t are now stored and t is wanted once, so the setter has to remove the surplus
    // row although the set of ids is unchanged.
    ASSERT_FALSE(processors::ResourcesTags::SetResourcesTag(s, res, {t}));
    EXPECT_EQ(ResourceLinksModel<models::ResourcesTags>::ListByResourceID(s, res)->size(), 1u);
    ASSERT_FALSE(processors::ResourcesTags::SetResourcesTag(s, res, {}));
    EXPECT_TRUE(ResourceLinksModel<models::ResourcesTags>::ListByResourceID(s, res)->empty());
}

// TEST_P bodies run only for an instantiated suite, which this line provides.
TROVIX_DB_ENGINES(ResourceLinks);

}  // namespace
