// The TV-box feed over HTTP on SQLite and MariaDB: home, classes, paging, details, search,
// name cutting, escapes and the Host header in every address.
#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "MediaFixture.h"
#include "core/Id.h"
#include "processors/Resources.h"
#include "processors/TvBox.h"
#include "support/ApiServer.h"
#include "support/Database.h"

namespace json = boost::json;

namespace {

// Every request of the fixture carries this Host header, port included. The expected addresses
// below are built from it, so a reply that named the server's own listening address would fail the
// comparisons.
const std::string kHost = "192.168.1.5:12345";

// Each test gets its own server over the database of the base fixture. Rows are written directly
// through session() and read back over HTTP, so both sides must work on the same database.
class TvBoxApi : public testsupport::DbTest {
protected:
    // The base set-up comes first because the server is built from database().
    void SetUp() override {
        DbTest::SetUp();
        server = std::make_unique<testsupport::ApiServer>(database());
    }
    void TearDown() override { server.reset(); }

    testsupport::HttpResponse get(const std::string& target) {
        return server->call("GET", target, "", {{"Host", kHost}});
    }
    // The checks are EXPECTs, so a wrong status is reported with its body and parsing still goes
    // on. as_object() throws when the top-level value is not an object.
    json::object doc(const std::string& target, int status = 200) {
        auto res = get(target);
        EXPECT_EQ(res.status, status) << target << " " << res.body;
        EXPECT_EQ(res.header("Content-Type"), "application/json; charset=utf-8");
        return testsupport::ApiServer::json(res).as_object();
    }
    // Inserts the row with a new id; gives the id.
    template <class Row>
    std::string insert(Row row) {
        // The row is a by-value copy, so the caller's object never gets this id; use the returned
        // one.
        row.id = core::GenerateUniqueID();
        db::Session s = session();
        // create() gives an error that tests true on failure, so EXPECT_FALSE means the insert
        // worked.
        EXPECT_FALSE(s.create(row));
        return row.id;
    }
    std::string filesBase(const std::string& name, bool status, std::int64_t sort) {
        models::FilesBases fb;
        fb.name = name;
        fb.status = status;
        fb.sort = sort;
        return insert(fb);
    }
    std::string performer(const std::string& name) {
        models::Performer p;
        p.name = name;
        return insert(p);
    }
    std::string tag(const std::string& name) {
        models::Tag t;
        // No tag class row is inserted for this id; the feed has to find the tag's name without
        // one.
        t.tagClass_id = core::GenerateUniqueID();
        t.name = name;
        return insert(t);
    }

    std::unique_ptr<testsupport::ApiServer> server;
};

std::string str(const json::value& v) { return std::string(v.as_string()); }

// Keys of every object in ascending byte order, in the text as sent.
void expectSortedKeys(const json::value& v) {
    // Order of array elements is not judged here; arrays are only walked to reach the objects
    // inside them.
    if (auto* a = v.if_array()) {
        for (auto& e : *a) expectSortedKeys(e);
    } else if (auto* o = v.if_object()) {
        std::string last;
        for (auto& kv : *o) {
            // json::object keeps the order in which the keys were parsed, so comparing neighbours
            // shows the order in the sent text. EXPECT_EQ on two objects ignores key order, which
            // is why this separate check exists.
            EXPECT_LT(last, std::string(kv.key()));
            last = kv.key();
            expectSortedKeys(kv.value());
        }
    }
}

// The limit counts code points, not bytes: 17 Chinese characters take 51 bytes in UTF-8 and stay
// whole, while 20 are cut to 17 and get "...". The dots come on top of the 17, and a title of
// exactly 17 gets none.
TEST(TvBoxNames, CutAt17CodePoints) {
    struct Case { std::string title, sent; };
    const Case cases[] = {
        {"一二三四五六七八九十一二三四五六七八九十", "一二三四五六七八九十一二三四五六七..."},
        {"一二三四五六七八九十一二三四五六七", "一二三四五六七八九十一二三四五六七"},
        {"abcdefghijklmnopq", "abcdefghijklmnopq"},
        {"abcdefghijklmnopqr", "abcdefghijklmnopq..."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(processors::TVBox::truncateString(c.title), c.sent);
}

// One resource with its fields, links and episodes filled in goes through the Resources processor,
// and a bare one is added after it. The pair shows both the filled form of the feed entries and
// what is sent when there is nothing to say.
TEST_P(TvBoxApi, HomeAndDetails) {
    const std::string fb = filesBase("Films", true, 5);
    datatype::ReqParam_Resource req;
    req.resource.filesBases_id = fb;
    req.resource.mode = "movies";
    req.resource.title = "一二三四五六七八九十一二三四五六七八九十";
    req.resource.issuingDate = "2021-05-06";
    req.resource.country = "CN";
    req.resource.definition = "1080P";
    req.resource.abstract = "a<b>&c";
    req.performers = {performer("Alice"), performer("Bob")};
    req.directors = {performer("Dir")};
    req.tags = {tag("Action"), tag("Drama")};
    req.dramaSeries = {{"", "/v/1.mp4"}, {"", "/v/2.mp4"}};
    auto r = processors::Resources{}.CreateResource(req);
    ASSERT_TRUE(r.ok()) << r.error().text();
    // The episodes were sent with empty ids; the ids needed for the expected play addresses come
    // from the result of the save.
    const auto& eps = *r->dramaSeries;
    // Added second, so it is the newer of the two and must come first in both lists below.
    auto plain = mediatest::addResourceWithEpisodes("plain", {}, fb);

    auto raw = get("/api/tvbox/home");
    EXPECT_NE(raw.body.find(R"(a\u003cb\u003e\u0026c)"), std::string::npos) << raw.body;
    auto home = doc("/api/tvbox/home");
    expectSortedKeys(home);
    for (const char* empty : {"ads", "flags", "ijk", "lives"}) EXPECT_EQ(home.at(empty), json::array()) << empty;
    EXPECT_EQ(home.at("parses"), (json::array{json::object{{"name", "本地解析"}, {"type", 0}, {"url", ""}}}));
    EXPECT_EQ(home.at("sites"), (json::object{{"api", "http://" + kHost + "/api/tvbox/sites/videos"},
                                              {"filterable", 1}, {"key", "local_videos"}, {"name", "Trovix_3"},
                                              {"quickSearch", 1}, {"searchable", 1}, {"type", 1}}));
    const auto& recommend = home.at("recommend").as_array();
    // Exactly two entries, so resources left in the database by another test would break this. The
    // paging test adds many and therefore has to stay after this one.
    ASSERT_EQ(recommend.size(), 2u);
    EXPECT_EQ(str(recommend[0].at("vod_id")), plain.id);  // newest first
    EXPECT_EQ(recommend[0].at("vod_year"), "");
    EXPECT_EQ(recommend[0].at("vod_director"), "");
    // Home puts the tags behind the abstract, while the details further down put them in front,
    // separated by " # ". The year is the front part of the issuing date 2021-05-06. No picture
    // name was set, and the picture address ends after the files base id and a slash.
    EXPECT_EQ(recommend[1], (json::object{
        {"vod_actor", "Alice,Bob"},
        {"vod_area", "CN"},
        {"vod_content", "a<b>&c 标签：Action,Drama"},
        {"vod_director", "Dir"},
        {"vod_id", r->id},
        {"vod_name", "一二三四五六七八九十一二三四五六七..."},
        {"vod_pic", "http://" + kHost + "/api/resCoverPoster/" + fb + "/"},
        {"vod_remarks", "1080P"},
        {"vod_year", "2021"}}));

    // The unknown id in the middle is dropped without an error, and the answer is ordered newest
    // first rather than in the order asked: r was named first but comes second.
    auto details = doc("/api/tvbox/sites/videos?ids=" + r->id + ",nosuch," + plain.id);
    expectSortedKeys(details);
    const auto& list = details.at("list").as_array();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(str(list[0].at("vod_id")), plain.id);
    EXPECT_EQ(list[0].at("vod_remarks"), "全0集");
    EXPECT_EQ(list[0].at("vod_play_url"), "");
    // Episodes are joined with "#", and each is a label, "$" and an address. The address holds the
    // episode id and a fixed file name, so the stored path such as /v/1.mp4 does not appear in it.
    EXPECT_EQ(list[1], (json::object{
        {"type_name", "视频"},
        {"vod_actor", "Alice,Bob"},
        {"vod_area", "CN"},
        {"vod_class", "本地视频"},
        {"vod_content", "Action,Drama # a<b>&c"},
        {"vod_director", "Dir"},
        {"vod_id", r->id},
        {"vod_name", "一二三四五六七八九十一二三四五六七..."},
        {"vod_pic", "http://" + kHost + "/api/resCoverPoster/" + fb + "/"},
        {"vod_play_from", "本地播放"},
        {"vod_play_url", "第1集$http://" + kHost + "/api/video/mp4/" + eps[0].id + "/v.mp4#第2集$http://" + kHost +
                             "/api/video/mp4/" + eps[1].id + "/v.mp4"},
        {"vod_remarks", "全2集"},
        {"vod_tag", "local"},
        {"vod_year", "2021"}}));

    // When no asked id is known the whole request fails, unlike the mixed list above.
    auto none = doc("/api/tvbox/sites/videos?ids=nosuch", 500);
    EXPECT_EQ(none, (json::object{{"error", "未找到资源"}}));
}

// 67 resources are made here: 65 films and a cat in the shown base, then one in the hidden base.
// That is enough to fill a page of 60 and start a second one, both with and without a category.
TEST_P(TvBoxApi, ClassesPagingAndSearch) {
    const std::string shown = filesBase("Shown", true, 1000);
    const std::string hidden = filesBase("Hidden", false, 1001);
    std::vector<std::string> ids;  // oldest first
    for (int i = 0; i < 65; ++i) ids.push_back(mediatest::addResourceWithEpisodes("film " + std::to_string(i), {}, shown).id);
    const std::string cat = mediatest::addResourceWithEpisodes("The Cat", {}, shown).id;
    const std::string secret = mediatest::addResourceWithEpisodes("Hidden Cat", {}, hidden).id;

    auto idsOf = [](const json::object& d) {
        std::vector<std::string> out;
        for (auto& e : d.at("list").as_array()) out.push_back(str(e.at("vod_id")));
        return out;
    };
    auto page1 = doc("/api/tvbox/sites/videos");
    const auto& classes = page1.at("class").as_array();
    bool sawShown = false;
    for (auto& c : classes) {
        // A switched-off base is left out of the classes, although its resource leads the list
        // checked below.
        EXPECT_NE(str(c.at("type_id")), hidden);
        if (str(c.at("type_id")) == shown) {
            sawShown = true;
            EXPECT_EQ(c, (json::object{{"type_id", shown}, {"type_name", "Shown"}}));
        }
    }
    EXPECT_TRUE(sawShown);
    auto first = idsOf(page1);
    ASSERT_EQ(first.size(), 60u);
    EXPECT_EQ(first[0], secret);  // a switched-off base's resources still appear without a category
    EXPECT_EQ(first[1], cat);

    // Resources of earlier tests of the suite are older than these: page 2 without a category
    // starts at the 61st newest (ids[6]) and its length depends on them.
    struct Case { std::string query; std::size_t count; std::string firstId; };  // count 0: not checked
    // Without a category the order is secret, cat, ids[64] down to ids[0], so place 61 is ids[67 -
    // 61] = ids[6]. In the shown base secret is absent, so place 61 is ids[5] and 66 - 60 = 6 rows
    // remain. Page values that are zero, negative or not a number give the first page. "t" and
    // "type" mean the same, as do "wd" and "search".
    const Case cases[] = {
        {"?pg=0", 60, secret},    {"?pg=-3", 60, secret}, {"?pg=abc", 60, secret},
        {"?pg=2", 0, ids[6]},     {"?wd=Cat", 60, secret},  // no category: no search
        {"?t=" + shown + "&wd=Cat", 1, cat},
        {"?type=" + shown + "&search=Cat", 1, cat},
        {"?t=" + shown + "&pg=2", 6, ids[5]},
        {"?t=" + hidden, 1, secret},
    };
    for (const auto& c : cases) {
        auto got = idsOf(doc("/api/tvbox/sites/videos" + c.query));
        if (c.count) { EXPECT_EQ(got.size(), c.count) << c.query; }
        ASSERT_FALSE(got.empty()) << c.query;
        EXPECT_EQ(got[0], c.firstId) << c.query;
    }
}

// The TEST_P cases above run through this instantiation; TvBoxNames is a plain TEST, needs no
// database and runs once.
TROVIX_DB_ENGINES(TvBoxApi);

}  // namespace
