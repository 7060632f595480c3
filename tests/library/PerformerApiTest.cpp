// Performers: lists, the page with its filters, the preferred strip, the recycle bin, create and
// update with photos, and the import's find-or-create.
#include <gtest/gtest.h>

#include <fstream>

#include "core/Database.h"
#include "library/LibraryApi.h"
#include "models/PerformerModel.h"
#include "processors/Performer.h"

namespace libtest {
namespace {

namespace json = boost::json;
namespace fs = std::filesystem;

// Each test works in a performer base of its own, so the lists of that base hold just the
// performers the test adds, although the database is shared by the suite.
class PerformerApi : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        base_ = newPerformerBase(unique("pb"));
    }
    std::string add(const std::string& name, json::object extra = {}) {
        // A base given in extra wins over the one of the fixture. The right side of an assignment
        // is evaluated first, so contains() looks at the object before the left side adds the key.
        extra["performerBases_id"] = extra.contains("performerBases_id") ? extra["performerBases_id"] : json::value(base_);
        extra["name"] = name;
        return text(newPerformer(extra).at("id"));
    }
    json::value page(const std::string& path) { return ok("GET", "/api/performer/dataList/" + path); }
    // Pictures lie in one folder for each performer base, below the server's own directory, so the
    // tests can look at the files directly.
    fs::path photoPath(const std::string& base, const std::string& name) {
        return server().dir() / "db" / "performerFace" / base / name;
    }
    std::string base_;
};

TEST_P(PerformerApi, CreateStoresTheInsertDefaultsAndKeywords) {
    // The values sent for id, photo, careerPerformer and status are ones that creation must
    // replace: with a new id, no photo, true and true. careerDirector is taken as sent.
    const auto created = newPerformer({{"id", "mine"},
                                       {"performerBases_id", base_},
                                       {"name", "张三"},
                                       {"aliasName", "小明 Ming"},
                                       {"photo", "client.jpg"},
                                       {"careerPerformer", false},
                                       {"careerDirector", true},
                                       {"status", false},
                                       {"stars", 4},
                                       {"cup", "C"}});
    EXPECT_NE(text(created.at("id")), "mine");
    // Built from the first pinyin letters of name and alias: 张三 gives "zs" and 小明 gives "xm". The
    // Latin part of the alias adds nothing.
    EXPECT_EQ(text(created.at("keyWords")), "zsxm");
    EXPECT_TRUE(created.at("careerPerformer").as_bool());
    EXPECT_TRUE(created.at("careerDirector").as_bool());
    EXPECT_TRUE(created.at("status").as_bool());
    EXPECT_EQ(text(created.at("photo")), "");
    EXPECT_FALSE(created.contains("addTime"));
    const auto listed = page(base_ + "/true/1/10");
    ASSERT_EQ(listed.at("dataList").as_array().size(), 1u);
    // The answer of create has to match the row in the list to the letter, including the order of
    // its keys.
    EXPECT_EQ(str(listed.at("dataList").at(0)), str(created));
    EXPECT_EQ(listed.at("total").as_int64(), 1);
}

TEST_P(PerformerApi, BasicListFiltersByBasesStatusAndCareer) {
    const std::string other = newPerformerBase(unique("pb"));
    const std::string p1 = add("p1");
    const std::string d1 = add("d1", {{"careerDirector", true}});
    const std::string off = add("off");
    const std::string elsewhere = add("elsewhere", {{"performerBases_id", other}});
    // Creation always stores an enabled performer, so disabling one takes this second request.
    ok("PUT", "/api/performer/updateStatus", {{"id", off}, {"status", false}});

    auto basic = [&](json::value body) { return names(ok("POST", "/api/performer/basicList", body)); };
    // The newest comes first, so d1 stands before p1. The disabled performer is left out once a
    // base is named.
    EXPECT_EQ(basic({{"performerBasesIds", {base_}}}), (std::vector<std::string>{"d1", "p1"}));
    EXPECT_EQ(basic({{"performerBasesIds", {base_, other}}}), (std::vector<std::string>{"elsewhere", "d1", "p1"}));
    EXPECT_EQ(basic({{"performerBasesIds", {base_}}, {"careerDirector", true}}), (std::vector<std::string>{"d1"}));
    // Both career flags have to hold. Created performers all have careerPerformer set, so p1 would
    // appear here as well if one flag were enough.
    EXPECT_EQ(basic({{"performerBasesIds", {base_}}, {"careerDirector", true}, {"careerPerformer", true}}),
              (std::vector<std::string>{"d1"}));
    // No bases named: every performer of every base, disabled ones included.
    const auto all = basic(json::object{});
    // Without a base the list also holds performers left by other tests, so the test looks for its
    // own names and does not compare the whole list.
    for (const char* n : {"p1", "d1", "off", "elsewhere"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), n), all.end()) << n;
    }
    const auto one = ok("POST", "/api/performer/basicList", {{"performerBasesIds", {other}}});
    // Compared as text to show that a record of the basic list has these four fields and no
    // others.
    EXPECT_EQ(str(one), R"([{"id":")" + elsewhere + R"(","name":"elsewhere","aliasName":"","keyWords":""}])");
}

TEST_P(PerformerApi, PageFiltersSortsAndPages) {
    add("刘德华", {{"cup", "A"}, {"stars", 5}});
    add("Alice", {{"aliasName", "爱丽丝"}, {"cup", ""}, {"stars", 3}});
    add("Bob_1", {{"cup", "B"}, {"stars", 3}});
    add("Bobby", {{"cup", "B"}});
    const std::string gone = add("Gone Bob");
    // A disabled performer whose name also contains "Bob". It would turn up in the lists and
    // totals below if the page did not leave disabled ones out.
    ok("PUT", "/api/performer/updateStatus", {{"id", gone}, {"status", false}});

    // noCup selects an empty cup, and ALL turns the cup filter off. Filters are combined: with
    // star=3, cup=B and search=bob, Alice drops out by her cup and Bobby by his stars. The search
    // ignores case, as "bob" finds Bob_1. A star that is no number matches nobody and is not an
    // error.
    struct Case {
        std::string query;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"Bobby", "Bob_1", "Alice", "刘德华"}},
        {"?search=ldh", {"刘德华"}},         // keywords
        {"?search=ob", {"Bobby", "Bob_1"}},  // name, anywhere
        {"?search=%E4%B8%BD", {"Alice"}},    // alias (丽)
        {"?search=b_1", {"Bob_1"}},          // "_" is one character
        {"?search=B%25y", {"Bobby"}},        // "%" is any text
        {"?search=nobody", {}},
        {"?cup=noCup", {"Alice"}},
        {"?cup=ALL", {"Bobby", "Bob_1", "Alice", "刘德华"}},
        {"?cup=B", {"Bobby", "Bob_1"}},
        {"?star=3", {"Bob_1", "Alice"}},
        {"?star=3&cup=B&search=bob", {"Bob_1"}},
        {"?star=x", {}},
    };
    for (const auto& c : cases) {
        const auto p = page(base_ + "/true/1/50" + c.query);
        EXPECT_EQ(names(p.at("dataList")), c.expected) << c.query;
        // The total counts the rows that pass the filters, not the whole base.
        EXPECT_EQ(p.at("total").as_int64(), static_cast<std::int64_t>(c.expected.size())) << c.query;
    }
    // Page 2 with limit 3 skips three of the four performers and leaves the one at index 3. With
    // "false" nothing is counted, and the total is 0.
    EXPECT_EQ(str(page(base_ + "/false/2/3")), R"({"dataList":[)" + str(page(base_ + "/true/1/50").at("dataList").at(3)) +
                                                   R"(],"total":0})");
    // A page that is no number is read as the first page, whereas a limit that is no number is
    // refused below.
    EXPECT_EQ(names(page(base_ + "/1/abc/2").at("dataList")), (std::vector<std::string>{"Bobby", "Bob_1"}));
    // "yes" is not understood as true, so no count is made, but the request still succeeds.
    EXPECT_EQ(page(base_ + "/yes/1/2").at("total").as_int64(), 0);
    // The offset (9 - 1) * 50 = 400 lies past the end, which empties the page but leaves the total
    // at 4.
    EXPECT_EQ(str(page(base_ + "/true/9/50")), R"({"dataList":[],"total":4})");
    for (const char* bad : {"/true/1/0", "/true/1/-3", "/true/1/x"}) {
        Answer a = call("GET", "/api/performer/dataList/" + base_ + bad);
        EXPECT_EQ(a.code(), 5) << bad;
    }
}

TEST_P(PerformerApi, PageTwoSkipsAFullPage) {
    // Page 2 of 20 starts after 20 of the 23 rows. As the newest come first, the oldest three
    // remain: n2, n1 and n0.
    for (int i = 0; i < 23; ++i) add("n" + std::to_string(i));
    const auto first = page(base_ + "/true/1/20");
    const auto second = page(base_ + "/true/2/20");
    EXPECT_EQ(first.at("dataList").as_array().size(), 20u);
    EXPECT_EQ(names(second.at("dataList")), (std::vector<std::string>{"n2", "n1", "n0"}));
    EXPECT_EQ(second.at("total").as_int64(), 23);
}

TEST_P(PerformerApi, PreferredStripPutsPreferredFirstThenTheNewest) {
    const std::string other = newPerformerBase(unique("pb"));
    // The photo name sent for B is dropped at creation, so B has no photo in the check at the end.
    const std::string a = add("A"), b = add("B", {{"photo", "x"}});
    const std::string c = add("C"), d = add("D");
    const std::string outside = add("Outside", {{"performerBases_id", other}});
    // The newest performer of the base, but disabled, so it would head the fill of the strip if
    // disabled ones were allowed there.
    const std::string off = add("Off");
    ok("PUT", "/api/performer/updateStatus", {{"id", off}, {"status", false}});
    auto strip = [&](json::array ids, std::int64_t limit, bool shield = false) {
        return names(ok("POST", "/api/performer/list/top/preferred",
                        {{"preferredIds", ids}, {"mainPerformerBasesId", base_}, {"shieldNoPerformerPhoto", shield},
                         {"limit", limit}}));
    };
    // Preferred performers follow the order of the ids, a repeated id counting at its last place:
    // a, b, a gives B, A. The remaining 5 - 2 = 3 places go to the newest enabled ones of the main
    // base, D, C and B. The fill does not skip those already shown, so B appears twice.
    EXPECT_EQ(strip({a, b, a}, 5), (std::vector<std::string>{"B", "A", "D", "C", "B"}));
    // A preferred performer may belong to another base or be disabled. The unknown id takes no
    // place, so 3 - 2 = 1 is left for D.
    EXPECT_EQ(strip({outside, off, "missing"}, 3), (std::vector<std::string>{"Outside", "Off", "D"}));
    // The limit bounds the fill and not the preferred ones, so all three are shown with a limit of
    // 2.
    EXPECT_EQ(strip({c, d, a}, 2), (std::vector<std::string>{"C", "D", "A"}));
    EXPECT_EQ(strip({}, 2), (std::vector<std::string>{"D", "C"}));
    EXPECT_EQ(strip({}, 0), (std::vector<std::string>{}));
    // Only performers with a photo fill the strip when asked (photos come from uploads only).
    const std::string withPhoto = text(newPerformer({{"performerBases_id", base_}, {"name", "Pic"}}, kPngDataUrl).at("id"));
    // A has no photo but stays, because the photo condition applies to the fill alone. Two places
    // are free, and only Pic qualifies.
    EXPECT_EQ(strip({a}, 3, true), (std::vector<std::string>{"A", "Pic"}));
    (void)withPhoto;
}

TEST_P(PerformerApi, RecycleBinHoldsTheDisabledPerformers) {
    const std::string a = add("A");
    // Stays enabled throughout, to show that the bin and the page each hold the right one of the
    // two.
    add("B");
    EXPECT_EQ(str(ok("GET", "/api/performer/recycleBin/" + base_)), "[]");
    EXPECT_TRUE(ok("PUT", "/api/performer/updateStatus", {{"id", a}, {"status", false}}).as_bool());
    const auto bin = ok("GET", "/api/performer/recycleBin/" + base_);
    EXPECT_EQ(names(bin), (std::vector<std::string>{"A"}));
    EXPECT_FALSE(bin.at(0).at("status").as_bool());
    EXPECT_EQ(names(page(base_ + "/true/1/10").at("dataList")), (std::vector<std::string>{"B"}));
    ok("PUT", "/api/performer/updateStatus", {{"id", a}, {"status", true}});
    EXPECT_EQ(str(ok("GET", "/api/performer/recycleBin/" + base_)), "[]");
    // An update that matches no row is not an error: an unknown id is answered with true.
    EXPECT_TRUE(ok("PUT", "/api/performer/updateStatus", {{"id", "cvt00000000000000000"}, {"status", false}}).as_bool());
}

TEST_P(PerformerApi, UpdateWritesTheRequestAndKeepsTheStoredPhoto) {
    const auto created = newPerformer({{"performerBases_id", base_}, {"name", "旧"}}, kPngDataUrl);
    const std::string id = text(created.at("id"));
    const std::string photo = text(created.at("photo"));
    // The stored file holds the decoded picture, not the base64 text that was sent.
    ASSERT_EQ(readFile(photoPath(base_, photo)), pngBytes());

    // The client's photo name is never used for files: a hostile one changes nothing.
    const auto written = ok("PUT", "/api/performer/update",
                            {{"performer",
                              {{"id", id}, {"performerBases_id", base_}, {"name", "新名"}, {"aliasName", "别"},
                               {"photo", "../../../victim"}, {"careerPerformer", false}, {"status", false},
                               {"retreatStatus", true}, {"stars", 2}, {"bust", "90"}}},
                             {"photoBase64", ""}})
                             .as_object();
    // With an empty photoBase64 the stored name stays, whatever name the request carries.
    EXPECT_EQ(text(written.at("photo")), photo);
    // The keywords are made anew from the new name and alias: 新名 gives "xm" and 别 gives "b".
    EXPECT_EQ(text(written.at("keyWords")), "xmb");
    // Unlike create, update takes careerPerformer and status as they are sent.
    EXPECT_FALSE(written.at("careerPerformer").as_bool());
    EXPECT_FALSE(written.at("status").as_bool());
    EXPECT_TRUE(fs::exists(photoPath(base_, photo)));
    // The update disabled the performer, so the stored record is now found in the recycle bin.
    const auto bin = ok("GET", "/api/performer/recycleBin/" + base_);
    ASSERT_EQ(bin.as_array().size(), 1u);
    EXPECT_EQ(str(bin.at(0)), str(written));
}

TEST_P(PerformerApi, ANewPhotoReplacesTheStoredFile) {
    const auto created = newPerformer({{"performerBases_id", base_}, {"name", "p"}}, kPngDataUrl);
    const std::string id = text(created.at("id"));
    const std::string oldPhoto = text(created.at("photo"));
    // The stored file is served under the picture route.
    auto served = server().call("GET", "/api/performerFace/" + base_ + "/" + oldPhoto);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, pngBytes());

    const auto written = ok("PUT", "/api/performer/update",
                            {{"performer", {{"id", id}, {"performerBases_id", base_}, {"name", "p"}, {"photo", "other.jpg"}}},
                             {"photoBase64", kPngDataUrl}})
                             .as_object();
    const std::string newPhoto = text(written.at("photo"));
    // The new picture gets a name of its own, so the old address answers 404 below and does not
    // show the new picture.
    EXPECT_NE(newPhoto, oldPhoto);
    EXPECT_EQ(newPhoto.size(), 24u);
    EXPECT_EQ(readFile(photoPath(base_, newPhoto)), pngBytes());
    EXPECT_FALSE(fs::exists(photoPath(base_, oldPhoto)));
    EXPECT_EQ(server().call("GET", "/api/performerFace/" + base_ + "/" + oldPhoto).status, 404);
}

TEST_P(PerformerApi, MovingToAnotherBaseTakesThePhotoAlong) {
    const std::string other = newPerformerBase(unique("pb"));
    const auto created = newPerformer({{"performerBases_id", base_}, {"name", "p"}}, kPngDataUrl);
    const std::string photo = text(created.at("photo"));
    // No picture is sent, so the stored file itself has to move to the folder of the other base,
    // under the same name.
    ok("PUT", "/api/performer/update",
       {{"performer", {{"id", created.at("id")}, {"performerBases_id", other}, {"name", "p"}}}});
    EXPECT_FALSE(fs::exists(photoPath(base_, photo)));
    EXPECT_EQ(readFile(photoPath(other, photo)), pngBytes());
}

TEST_P(PerformerApi, UpdateOfAnUnknownPerformerAnswers3000AndWritesNoFile) {
    Answer a = callJson("PUT", "/api/performer/update",
                        json::value{{"performer", {{"id", "cvt00000000000000000"}, {"performerBases_id", base_}, {"name", "x"}}},
                                    {"photoBase64", kPngDataUrl}});
    EXPECT_FALSE(a.ok());
    // Code 3000 stands for a performer that does not exist.
    EXPECT_EQ(a.code(), 3000);
    EXPECT_EQ(a.msg(), "演员不存在");
    // The base is new in this test, so its folder could only come from this request. Its absence
    // shows that no picture was left on disk.
    EXPECT_FALSE(fs::exists(server().dir() / "db" / "performerFace" / base_));
}

TEST_P(PerformerApi, UpdateIntoAnUnknownBaseIsRefusedAndWritesNothing) {
    const auto created = newPerformer({{"performerBases_id", base_}, {"name", "p"}}, kPngDataUrl);
    const std::string photo = text(created.at("photo"));
    // A listing of every file below the server's directory, so a picture stored under any other
    // base or name would show as well.
    const auto filesBefore = filesBelow(server().dir());
    // One id is well formed but unknown; the other would name the parent folder if it were used in
    // a path. Both have to be refused with the same message.
    for (const std::string unknown : {"nosuchbase0000000000", ".."}) {
        SCOPED_TRACE(unknown);
        Answer a = callJson("PUT", "/api/performer/update",
                            json::value{{"performer", {{"id", created.at("id")}, {"performerBases_id", unknown}, {"name", "x"}}},
                                        {"photoBase64", kPngDataUrl}});
        EXPECT_FALSE(a.ok());
        EXPECT_EQ(a.msg(), "演员库不存在");
    }
    EXPECT_EQ(filesBelow(server().dir()), filesBefore);
    EXPECT_EQ(readFile(photoPath(base_, photo)), pngBytes());  // the stored performer is as it was
    const auto bin = page(base_ + "/true/1/10");
    // The performer still counts in its old base, so the refused update has not moved it.
    EXPECT_EQ(bin.at("total").as_int64(), 1);
}

TEST_P(PerformerApi, PhotoFailuresAnswer3002AndStoreNothing) {
    // The cause is a text that the message must contain; an empty one fits any message. The first
    // four cases spoil the picture: a type that is not supported, no data URL prefix, no content,
    // and characters outside base64. In the last case the length 3 is needed to keep the zero
    // byte, at which a plain C string would end.
    struct Case {
        std::string baseId, photo, cause;
    } cases[] = {
        {base_, "data:image/svg+xml;base64,PHN2Zz4=", "unsupported or invalid base64 string"},
        {base_, "iVBORw0KGgo=", "unsupported or invalid base64 string"},
        {base_, "data:image/png;base64,", "unsupported or invalid base64 string"},
        {base_, "data:image/png;base64,@@@@", ""},
        // Base ids that are no single path element never reach the file system.
        {"..", kPngDataUrl, "invalid folder id"},
        {".", kPngDataUrl, "invalid folder id"},
        {"../..", kPngDataUrl, "invalid folder id"},
        {"../../../..", kPngDataUrl, "invalid folder id"},
        {"a/b", kPngDataUrl, "invalid folder id"},
        {"/tmp", kPngDataUrl, "invalid folder id"},
        {"a\\b", kPngDataUrl, "invalid folder id"},
        {std::string("a\0b", 3), kPngDataUrl, "invalid folder id"},
    };
    const auto filesBefore = filesBelow(server().dir());
    // Pictures written above the working folder would land directly in these folders.
    auto picturesAbove = [&] {
        std::size_t n = 0;
        std::error_code ec;
        // Looks one and two levels above the server's directory, which the listing of filesBelow
        // does not cover.
        for (const fs::path& up : {server().dir().parent_path(), server().dir().parent_path().parent_path()}) {
            // The comparison adds 1 for each .jpg file. A folder that cannot be opened sets ec and
            // counts as empty.
            for (const auto& e : fs::directory_iterator(up, ec)) n += e.path().extension() == ".jpg";
        }
        return n;
    };
    const auto aboveBefore = picturesAbove();
    const auto before = page(base_ + "/true/1/10").at("total").as_int64();
    for (const auto& c : cases) {
        Answer a = callJson("POST", "/api/performer/create",
                            json::value{{"performer", {{"performerBases_id", c.baseId}, {"name", "x"}}},
                                        {"photoBase64", c.photo}});
        EXPECT_EQ(a.code(), 3002) << c.baseId << " " << c.photo;
        // rfind with position 0 finds the text at the very start or not at all, so this checks how
        // the message begins.
        EXPECT_EQ(a.msg().rfind("保存演员照片失败 : ", 0), 0u) << a.msg();
        EXPECT_NE(a.msg().find(c.cause), std::string::npos) << a.msg();
    }
    // Besides the files, the number of performers must be unchanged: a failed photo also means
    // that no record is stored.
    EXPECT_EQ(page(base_ + "/true/1/10").at("total").as_int64(), before);
    EXPECT_EQ(filesBelow(server().dir()), filesBefore);
    EXPECT_EQ(picturesAbove(), aboveBefore);
}

TEST_P(PerformerApi, AHostileStoredPhotoNameIsNeverRemoved) {
    const std::string id = add("p");
    // From the folder db/performerFace/ and the base id, "../../victim.txt" leads up two levels to
    // this file.
    const fs::path victim = server().dir() / "db" / "victim.txt";
    fs::create_directories(victim.parent_path());
    { std::ofstream(victim) << "keep"; }
    {
        // Written through the model, since the routes do not store a photo name sent by the
        // client.
        auto s = core::DBS();
        models::Performer rec;
        rec.id = id;
        rec.photo = "../../victim.txt";
        ASSERT_FALSE(models::PerformerModel::Update(s, rec, {"photo"}));
    }
    // A new picture makes the server remove the old one, which is the step that would use the
    // stored name.
    ok("PUT", "/api/performer/update",
       {{"performer", {{"id", id}, {"performerBases_id", base_}, {"name", "p"}}}, {"photoBase64", kPngDataUrl}});
    EXPECT_EQ(readFile(victim), "keep");
}

TEST_P(PerformerApi, PhotoRemovalFailuresAre3003) {
    // The processor is called directly, without a route, so that its error can be examined.
    processors::Performer service;
    const fs::path folder = photoPath(base_, "busy.jpg");
    // A folder with content takes the place of the picture, and removing it as a single file
    // fails.
    fs::create_directories(folder / "inside");
    auto err = service.DeletePerformerPhoto(base_, "busy.jpg");
    ASSERT_TRUE(err.isCoded());
    EXPECT_EQ(err.codedData().Code, 3003);
    EXPECT_EQ(err.codedData().Msg.rfind("删除演员照片失败 : ", 0), 0u) << err.codedData().Msg;
    EXPECT_TRUE(fs::exists(folder / "inside"));
    // A base id or file name that leads out of the photo folder is refused with the same code as a
    // failed removal.
    EXPECT_EQ(service.DeletePerformerPhoto("..", "x.jpg").codedData().Code, 3003);
    EXPECT_EQ(service.DeletePerformerPhoto(base_, "../x.jpg").codedData().Code, 3003);
    // A file that is already gone, or no photo name at all, counts as removed and gives no error.
    EXPECT_FALSE(service.DeletePerformerPhoto(base_, "missing.jpg"));
    EXPECT_FALSE(service.DeletePerformerPhoto(base_, ""));
}

TEST_P(PerformerApi, BindingFailuresAnswerCode5) {
    // The detail is a part of the message; an empty one accepts any. The cases are a missing base,
    // a missing name, stars sent as text, a single id where a list is needed, a limit with a
    // fraction, and an empty body.
    struct Case {
        std::string method, path, body, detail;
    } cases[] = {
        {"POST", "/api/performer/create", R"({"performer":{"name":"x"}})",
         "Key: 'ReqParam_PerformerData.Performer.PerformerBases_id' Error:Field validation for 'PerformerBases_id' failed on the 'required' tag"},
        {"PUT", "/api/performer/update", R"({"performer":{"performerBases_id":"b"}})", "ReqParam_PerformerData.Performer.Name"},
        {"POST", "/api/performer/create", R"({"performer":{"performerBases_id":"b","name":"x","stars":"5"}})", ""},
        {"POST", "/api/performer/basicList", R"({"performerBasesIds":"b"})", ""},
        {"POST", "/api/performer/list/top/preferred", R"({"limit":1.5})", ""},
        {"PUT", "/api/performer/updateStatus", "", ""},
    };
    for (const auto& c : cases) {
        Answer a = call(c.method, c.path, c.body);
        EXPECT_EQ(a.code(), 5) << c.body;
        EXPECT_NE(a.msg().find(c.detail), std::string::npos) << a.msg();
    }
}

TEST_P(PerformerApi, ImportFindOrCreateUsesTheMainPerformerBase) {
    // Makes base_ the main performer base of a new files base, which is where the import looks and
    // creates.
    const std::string filesBase = text(newFilesBase(unique("fb"), base_).at("id"));
    const std::string existing = add("王五", {{"aliasName", "老王,王先生"}});
    processors::Performer service;

    // A part of the alias is enough: "先生" is found within "老王,王先生", so the existing performer is
    // returned and none is created.
    auto byAlias = service.PerformerInfoByNameNotFoundCreate(filesBase, "先生", "");
    ASSERT_TRUE(byAlias) << byAlias.error().text();
    EXPECT_EQ(byAlias->id, existing);

    auto created = service.PerformerInfoByNameNotFoundCreate(filesBase, "新人", kPngDataUrl);
    ASSERT_TRUE(created) << created.error().text();
    EXPECT_EQ(created->performerBases_id, base_);
    EXPECT_TRUE(created->careerPerformer);
    EXPECT_TRUE(created->status);
    // An imported performer gets keywords as well: 新人 gives "xr".
    EXPECT_EQ(created->keyWords, "xr");
    EXPECT_EQ(readFile(photoPath(base_, created->photo)), pngBytes());
    // The same name again finds the record made by the first call, so repeated imports do not pile
    // up duplicates.
    auto again = service.PerformerInfoByNameNotFoundCreate(filesBase, "新人", "");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, created->id);

    // An empty name matches the first performer (by id) whose alias is set.
    auto empty = service.PerformerInfoByNameNotFoundCreate(filesBase, "", "");
    ASSERT_TRUE(empty);
    // Both performers of the base can match, and which id is smaller is not fixed here, so the
    // expected one is worked out.
    EXPECT_EQ(empty->id, existing < created->id ? existing : created->id);

    // The plain lookup creates nothing: an unknown name is an error with the code of a missing
    // performer.
    auto missing = service.InfoByName(base_, "nobody", true);
    ASSERT_TRUE(missing.error().isCoded());
    EXPECT_EQ(missing.error().codedData().Code, 3000);
}

TEST_P(PerformerApi, ImportFindOrCreateWithoutMainBaseUsesAnEmptyBase) {
    // The main base is not in the list of related ones, so the files base has a relation to base_
    // but none marked as main.
    const std::string filesBase = text(newFilesBase(unique("fb"), newPerformerBase(unique("pb")), {base_}).at("id"));
    auto created = processors::Performer{}.PerformerInfoByNameNotFoundCreate(filesBase, unique("loner"), kPngDataUrl);
    ASSERT_TRUE(created) << created.error().text();
    EXPECT_EQ(created->performerBases_id, "");
    EXPECT_EQ(created->photo, "");  // no base folder to store it in
}

TROVIX_DB_ENGINES(PerformerApi);

}  // namespace
}  // namespace libtest
