// Tags and tag classes: the HTTP routes, and the services the import and the play record use.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/Database.h"
#include "library/LibraryApi.h"
#include "models/TagModel.h"
#include "processors/Tag.h"
#include "processors/TagClass.h"

namespace libtest {
namespace {

namespace json = boost::json;

// Every test works inside its own files base. Class lists therefore start empty, and sort numbers
// can be checked as exact values such as 1 and 2.
class TagApi : public LibraryTest {
protected:
    // The base fixture is set up before the helpers create anything. A files base needs a
    // performer base to belong to, so that one is made first.
    void SetUp() override {
        LibraryTest::SetUp();
        filesBase_ = text(newFilesBase(unique("fb"), newPerformerBase(unique("pb"))).at("id"));
    }
    // Searches only the tags of this test's files base. A tag that is missing, or that sits under
    // another files base, gives an empty object, on which at() throws.
    json::object tagById(const std::string& id) {
        const auto data = ok("GET", "/api/tag/data/" + filesBase_);
        for (const auto& t : data.at("tag").as_array()) {
            if (text(t.at("id")) == id) return t.as_object();
        }
        return {};
    }
    // Like tagById, this looks only inside filesBase_, so it also shows which files base a class
    // belongs to.
    json::object classById(const std::string& id) {
        const auto list = ok("GET", "/api/tagClass/list/" + filesBase_);
        for (const auto& c : list.as_array()) {
            if (text(c.at("id")) == id) return c.as_object();
        }
        return {};
    }
    std::string filesBase_;
};

TEST_P(TagApi, ClassCreateIgnoresTheClientsSwitchesAndAppends) {
    EXPECT_TRUE(ok("POST", "/api/tagClass/create",
                   {{"id", "mine"}, {"filesBases_id", filesBase_}, {"name", "类型"}, {"leftShow", false}, {"sort", 40},
                    {"status", false}})
                    .as_bool());
    // The first class asked for sort 40. Had that been kept, it would fail the check for 1 below;
    // the second must get 2 from its place in the list.
    const std::string second = newTagClass(filesBase_, "second");
    const auto list = ok("GET", "/api/tagClass/list/" + filesBase_).as_array();
    ASSERT_EQ(list.size(), 2u);
    const auto& first = list[0].as_object();
    EXPECT_EQ(first.size(), 7u) << str(first);  // no addTime
    // The id sent by the client is replaced, not stored, so the class has to be found by its
    // position in the list.
    EXPECT_NE(text(first.at("id")), "mine");
    EXPECT_EQ(text(first.at("name")), "类型");
    EXPECT_TRUE(first.at("leftShow").as_bool());
    EXPECT_EQ(first.at("hot").as_int64(), 0);
    EXPECT_EQ(first.at("sort").as_int64(), 1);
    EXPECT_TRUE(first.at("status").as_bool());
    EXPECT_EQ(classById(second).at("sort").as_int64(), 2);
}

// Creates at the same moment each get their own place at the end: the count that gives the sort
// number and the insert must not interleave with another create's.
TEST_P(TagApi, ConcurrentClassCreatesGetDistinctSortNumbers) {
    constexpr int kCreates = 8;
    std::vector<std::thread> creators;
    for (int i = 0; i < kCreates; ++i) {
        // The index is captured by value because the loop changes it while the threads run. The
        // reference captures stay valid because all threads are joined before the test returns.
        creators.emplace_back([&, i] { newTagClass(filesBase_, "c" + std::to_string(i)); });
    }
    for (auto& t : creators) t.join();
    std::vector<std::int64_t> sorts;
    const auto list = ok("GET", "/api/tagClass/list/" + filesBase_);
    for (const auto& c : list.as_array()) {
        sorts.push_back(c.at("sort").as_int64());
    }
    // Threads finish in any order, so the numbers are sorted before comparing. Eight creates must
    // give exactly 1 to 8; two creates reading the same count would leave a duplicate and a gap.
    std::sort(sorts.begin(), sorts.end());
    std::vector<std::int64_t> wanted(kCreates);
    for (int i = 0; i < kCreates; ++i) wanted[i] = i + 1;
    EXPECT_EQ(sorts, wanted);
}

TEST_P(TagApi, ClassUpdateWritesItsColumnsButNeverTheFilesBase) {
    const std::string id = newTagClass(filesBase_, "c");
    EXPECT_TRUE(ok("PUT", "/api/tagClass/update",
                   {{"id", id}, {"filesBases_id", "elsewhere"}, {"name", "renamed"}, {"leftShow", false}, {"sort", 8},
                    {"status", false}})
                    .as_bool());
    // The lookup goes through the original files base. Had the update moved the class to
    // "elsewhere", this would return an empty object and the at() calls below would throw.
    const auto c = classById(id);
    EXPECT_EQ(text(c.at("filesBases_id")), filesBase_);
    EXPECT_EQ(text(c.at("name")), "renamed");
    EXPECT_FALSE(c.at("leftShow").as_bool());
    EXPECT_EQ(c.at("sort").as_int64(), 8);
    EXPECT_FALSE(c.at("status").as_bool());
}

TEST_P(TagApi, TagCreateComputesKeywordsAndAppendsInItsClass) {
    const std::string cls = newTagClass(filesBase_, "c");
    EXPECT_TRUE(
        ok("POST", "/api/tag/create", {{"tagClass_id", cls}, {"name", "电影 Movie"}, {"sort", 99}, {"status", false}})
            .as_bool());
    // The first tag asked for sort 99 and status false. Both are ignored, so this one is expected
    // at place 2 and not after 99.
    const std::string second = newTag(cls, "重庆");
    const auto tags = ok("GET", "/api/tag/list/tagClassId/" + cls).as_array();
    ASSERT_EQ(tags.size(), 2u);
    const auto& first = tags[0].as_object();
    EXPECT_EQ(first.size(), 7u) << str(first);  // no addTime
    EXPECT_EQ(text(first.at("tagClass_id")), cls);
    // The keywords are the pinyin initials of the Chinese characters, dian ying giving "dy". The
    // space and the Latin word add nothing.
    EXPECT_EQ(text(first.at("keyWords")), "dy");
    EXPECT_EQ(first.at("hot").as_int64(), 0);
    EXPECT_EQ(first.at("sort").as_int64(), 1);
    EXPECT_TRUE(first.at("status").as_bool());
    // The expected z follows the zhong reading of the first character, which can also be read
    // chong.
    EXPECT_EQ(text(tags[1].at("keyWords")), "zq");
    EXPECT_EQ(tags[1].at("sort").as_int64(), 2);
}

TEST_P(TagApi, TagUpdateRecomputesKeywordsAndMovesBetweenClasses) {
    const std::string c1 = newTagClass(filesBase_, "c1");
    const std::string c2 = newTagClass(filesBase_, "c2");
    // Created as "a" in c1, so the new class, name, keywords, sort and status checked below can
    // only come from the update.
    const std::string id = newTag(c1, "a");
    EXPECT_TRUE(
        ok("PUT", "/api/tag/update", {{"id", id}, {"tagClass_id", c2}, {"name", "动作"}, {"sort", 5}, {"status", false}})
            .as_bool());
    const auto t = tagById(id);
    EXPECT_EQ(text(t.at("tagClass_id")), c2);
    EXPECT_EQ(text(t.at("name")), "动作");
    EXPECT_EQ(text(t.at("keyWords")), "dz");
    // An update stores the sort it is given, even when the tag moves: 5 is kept although c2 was
    // empty, whereas a create would have assigned 1.
    EXPECT_EQ(t.at("sort").as_int64(), 5);
    EXPECT_FALSE(t.at("status").as_bool());
    EXPECT_TRUE(ok("GET", "/api/tag/list/tagClassId/" + c1).as_array().empty());
}

TEST_P(TagApi, TagDataListsClassesAndTagsEachByItsOwnSort) {
    const std::string c1 = newTagClass(filesBase_, "c1");
    const std::string c2 = newTagClass(filesBase_, "c2");
    const std::string t1 = newTag(c1, "t1");  // sort 1
    const std::string t2 = newTag(c1, "t2");  // sort 2
    const std::string t3 = newTag(c2, "t3");  // sort 1
    // The new numbers reverse the classes and interleave the tags of both: t2 gets 1, t3 gets 2
    // and t1 gets 3.
    ok("PUT", "/api/tag/update/sort",
       {{"tagClassSort", {{{"id", c1}, {"sort", 2}}, {{"id", c2}, {"sort", 1}}}},
        {"tagSort", {{{"id", t1}, {"sort", 3}}, {{"id", t2}, {"sort", 1}}, {{"id", t3}, {"sort", 2}}}}});
    const auto data = ok("GET", "/api/tag/data/" + filesBase_);
    EXPECT_EQ(data.as_object().begin()->key(), "tagClass");
    EXPECT_EQ(names(data.at("tagClass")), (std::vector<std::string>{"c2", "c1"}));
    // Tags follow their own sort across the whole files base. Grouping them by class order, c2
    // before c1, would have given t3, t2, t1 instead.
    EXPECT_EQ(names(data.at("tag")), (std::vector<std::string>{"t2", "t3", "t1"}));
    // The plain tag list must match the tag part of the combined answer, order included.
    EXPECT_EQ(str(ok("GET", "/api/tag/list/filesBasesId/" + filesBase_)), str(data.at("tag")));
}

TEST_P(TagApi, ListsOfUnknownIdsAreEmpty) {
    const std::string targets[] = {"/api/tag/list/filesBasesId/nothing", "/api/tag/list/tagClassId/nothing",
                                   "/api/tagClass/list/nothing"};
    for (const auto& target : targets) EXPECT_EQ(str(ok("GET", target)), "[]") << target;
    EXPECT_EQ(str(ok("GET", "/api/tag/data/nothing")), R"({"tagClass":[],"tag":[]})");
}

TEST_P(TagApi, AFailedSortUpdateLeavesEverySortAsItWas) {
    const std::string c1 = newTagClass(filesBase_, "c1");
    const std::string t1 = newTag(c1, "t1");
    // The snapshot holds classes and tags together, so one comparison at the end covers both
    // halves of the request.
    const auto before = str(ok("GET", "/api/tag/data/" + filesBase_));
    // The tags' part succeeds, then a class entry without id is refused: all of it is undone.
    Answer a = callJson("PUT", "/api/tag/update/sort",
                        json::value{{"tagSort", {{{"id", t1}, {"sort", 9}}}},
                                    {"tagClassSort", {{{"id", c1}, {"sort", 9}}, {{"id", ""}, {"sort", 1}}}}});
    EXPECT_FALSE(a.ok());
    // The code is 1 and not the 5 of a malformed body: this request parses, and it is refused
    // while the entries are being applied. The valid c1 entry stands before the refused one, so
    // its write must be undone too.
    EXPECT_EQ(a.code(), 1);
    EXPECT_EQ(str(ok("GET", "/api/tag/data/" + filesBase_)), before);
}

TEST_P(TagApi, MalformedBodiesAnswerCode5) {
    struct Case {
        std::string method, path, wrongKind;
    } cases[] = {
        {"POST", "/api/tag/create", R"({"sort":"x"})"},
        {"PUT", "/api/tag/update", R"({"status":1})"},
        {"POST", "/api/tagClass/create", R"({"leftShow":"yes"})"},
        {"PUT", "/api/tagClass/update", R"({"name":7})"},
        {"PUT", "/api/tag/update/sort", R"({"tagSort":[{"sort":"1"}]})"},
    };
    for (const auto& c : cases) {
        // Each route gets an empty body, a cut-off object and valid JSON with a field of the wrong
        // type, which makes 15 requests in all.
        for (const std::string& body : {std::string(), std::string("{"), c.wrongKind}) {
            Answer a = call(c.method, c.path, body);
            EXPECT_EQ(a.code(), 5) << c.path << " " << body;
        }
    }
    EXPECT_TRUE(ok("GET", "/api/tagClass/list/" + filesBase_).as_array().empty());
}

TEST_P(TagApi, LookupsGiveTheirCodedErrors) {
    const std::string cls = newTagClass(filesBase_, "c");
    const std::string tag = newTag(cls, "名字");
    // The lookups run while this table is built. The third one uses a name that does exist, but in
    // filesBase_, so its 4001 shows that names are searched within one files base.
    struct Case {
        utils::Error err;
        std::int64_t code;
    } cases[] = {
        {processors::Tag{}.InfoByID("cvt00000000000000000").error(), 4001},
        {processors::Tag{}.InfoByName(filesBase_, "other").error(), 4001},
        {processors::Tag{}.InfoByName("another files base", "名字").error(), 4001},
        {processors::TagClass{}.InfoByID("cvt00000000000000000").error(), 4002},
    };
    for (const auto& c : cases) {
        // Asserted before the coded data is read, since the next line relies on the error carrying
        // a code.
        ASSERT_TRUE(c.err.isCoded());
        EXPECT_EQ(c.err.codedData().Code, c.code);
    }
    EXPECT_EQ(processors::Tag{}.InfoByID("cvt00000000000000000").error().codedData().Msg, "标签不存在");
    EXPECT_EQ(processors::TagClass{}.InfoByID("x").error().codedData().Msg, "标签分类不存在");
    auto found = processors::Tag{}.InfoByName(filesBase_, "名字");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, tag);
}

TEST_P(TagApi, ImportFindOrCreateMakesOneDefaultClassPerFilesBase) {
    processors::Tag tags;
    // The files base has no class yet, so this one call has to create both the "Default" class and
    // the tag inside it.
    auto first = tags.TagInfoByNameNotFoundCreate(filesBase_, "新标签");
    ASSERT_TRUE(first) << first.error().text();
    auto classes = processors::TagClass{}.DataListByFilesBasesId(filesBase_);
    ASSERT_TRUE(classes);
    ASSERT_EQ(classes->size(), 1u);
    EXPECT_EQ((*classes)[0].name, "Default");
    EXPECT_EQ(first->tagClass_id, (*classes)[0].id);
    // Created tags get their keywords on this path too: xin biao qian gives "xbq".
    EXPECT_EQ(first->keyWords, "xbq");

    // Asking for the same name again must return the existing tag, while a new name below adds a
    // tag to the class already there.
    auto again = tags.TagInfoByNameNotFoundCreate(filesBase_, "新标签");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
    auto second = tags.TagInfoByNameNotFoundCreate(filesBase_, "second");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tagClass_id, first->tagClass_id);
    EXPECT_EQ(processors::TagClass{}.DataListByFilesBasesId(filesBase_)->size(), 1u);

    // The same name in another files base is that base's own tag.
    const std::string other = text(newFilesBase(unique("fb"), newPerformerBase(unique("pb"))).at("id"));
    auto elsewhere = tags.TagInfoByNameNotFoundCreate(other, "新标签");
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(elsewhere->id, first->id);
}

TEST_P(TagApi, HotCounterRisesByOnePerCall) {
    const std::string cls = newTagClass(filesBase_, "c");
    const std::string a = newTag(cls, "a"), b = newTag(cls, "b"), c = newTag(cls, "c"), d = newTag(cls, "d");
    auto s = core::DBS();
    // The result converts to true on failure, so ASSERT_FALSE means success. Tag a is named in two
    // calls and ends at 2, b and c in one, and d in none.
    ASSERT_FALSE(processors::Tag{}.UpdateHot(s, {a, b, c}));
    ASSERT_FALSE(processors::Tag{}.UpdateHot(s, {a}));
    // An empty list must succeed and leave the counters alone.
    ASSERT_FALSE(processors::Tag{}.UpdateHot(s, {}));
    EXPECT_EQ(tagById(a).at("hot").as_int64(), 2);
    EXPECT_EQ(tagById(b).at("hot").as_int64(), 1);
    EXPECT_EQ(tagById(c).at("hot").as_int64(), 1);
    EXPECT_EQ(tagById(d).at("hot").as_int64(), 0);
    // Raising the counters of its tags leaves the class's own counter at 0.
    EXPECT_EQ(classById(cls).at("hot").as_int64(), 0);
}

TROVIX_DB_ENGINES(TagApi);

}  // namespace
}  // namespace libtest
