// The resource routes over HTTP against the real server, on SQLite and MariaDB: create, edit,
// retag and delete with covers, links and episodes; the error codes; the episode path tools.
#include <fstream>
#include <set>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "Pictures.h"
#include "core/Id.h"
#include "models/Entities.h"
#include "models/ResourceLinksModel.h"
#include "models/ResourcesDramaSeriesModel.h"
#include "processors/Resources.h"
#include "support/ApiServer.h"
#include "response/Response.h"
#include "support/Database.h"

namespace fs = std::filesystem;
namespace json = boost::json;

namespace {

// Each test gets its own server and a fresh files base, so rows and cover folders can be looked up
// by fb without meeting those of another test.
class ResourceApi : public testsupport::DbTest {
protected:
    // The base set-up comes first because the server is started on database(). The files base row
    // must exist before a test creates resources, or the create is refused with code 1.
    void SetUp() override {
        DbTest::SetUp();
        server = std::make_unique<testsupport::ApiServer>(database(), editConfig());
        // Resources are written only into a files base that exists.
        models::FilesBases base;
        base.id = fb;
        base.name = "files base " + fb;
        db::Session s = session();
        ASSERT_FALSE(s.create(base));
    }
    // Destroys the server while the fixture is still whole, before the base class part is torn
    // down with the object.
    void TearDown() override { server.reset(); }
    // Hook for derived fixtures to change the configuration before the server starts. The default
    // is an empty function, meaning no change.
    virtual std::function<void(config::Config&)> editConfig() { return {}; }

    // The envelope of one request (HTTP 200 expected).
    json::object call(const std::string& method, const std::string& target, const json::value& body = nullptr) {
        // A null body is sent as an empty string, not as the JSON text "null". Refusals also
        // travel with HTTP 200 and show in the envelope's status and statusCode, so callers check
        // those.
        auto res = server->call(method, target, body.is_null() ? "" : json::serialize(body));
        EXPECT_EQ(res.status, 200) << method << " " << target << ": " << res.body;
        return testsupport::ApiServer::json(res).as_object();
    }
    json::object create(const json::object& body) { return call("POST", "/api/resource/create", body); }

    // Matches the default file path only; a fixture that changes system.filePath needs its own
    // path helper.
    fs::path coverFolder(const std::string& fb) const { return server->dir() / "db" / "resCoverPoster" / fb; }

    // Gathers ids into a set, so comparisons ignore the order of the list, and a duplicate entry
    // would not show.
    static std::set<std::string> idsIn(const json::value& list) {
        std::set<std::string> out;
        for (const auto& v : list.as_array()) out.insert(std::string(v.at("id").as_string()));
        return out;
    }
    static std::string str(const json::value& v) { return std::string(v.as_string()); }

    // The smallest resource the tests create successfully. Callers add id, picture and relations
    // to it; the inner braces make "resource" a nested object.
    static json::object resourceBody(const std::string& fb, const std::string& title) {
        return {{"resource", {{"filesBases_id", fb}, {"mode", "movies"}, {"title", title}}}};
    }

    std::unique_ptr<testsupport::ApiServer> server;
    // Generated anew for each fixture object, hence for each test and engine.
    const std::string fb = core::GenerateUniqueID();
};

void expectOk(const json::object& env) {
    EXPECT_EQ(env.at("status"), true) << json::serialize(env);
    EXPECT_EQ(env.at("statusCode"), 0);
    EXPECT_EQ(env.at("msg"), "OK");
}

// One resource goes through its whole life here. Later steps compare with values kept from earlier
// ones (d, cover, linkB), so the order of the blocks matters.
TEST_P(ResourceApi, CreateEditRetagDeleteWithCoverLinksAndEpisodes) {
    db::Session s = session();
    std::string A = restest::addPerformer(s, "A", ""), B = restest::addPerformer(s, "B", ""),
                C = restest::addPerformer(s, "C", "");
    std::string T1 = restest::addTag(s, fb, "t1", 1), T2 = restest::addTag(s, fb, "t2", 2);
    const std::string pngBytes = restest::png(restest::picture(8, 6));

    // ---- create ----
    json::object body = resourceBody(fb, "电影 Movie");
    auto& res = body["resource"].as_object();
    // Client values for id and coverPoster must have no effect on create: the id and the cover
    // name checked below are generated by the server.
    res["id"] = "ignored0000000000000";
    res["coverPoster"] = "ignored.jpg";
    // A date that does not exist in the calendar. It is stored as null rather than refused, as the
    // issuingDate check below shows.
    res["issuingDate"] = "2021-02-30";
    res["country"] = "CN";
    res["stars"] = 4;
    res["coverPosterMode"] = 1;
    res["coverPosterWidth"] = 300;
    res["coverPosterHeight"] = 400;
    body["photoBase64"] = restest::dataUrl("image/png", pngBytes);
    body["performers"] = json::array{json::value(A), json::value(B)};
    body["directors"] = json::array{json::value(C)};
    body["tags"] = json::array{json::value(T1)};
    // One episode comes without an id and one with. The sort value follows the position in the
    // array, so the second episode gets 1.
    body["dramaSeries"] = json::array{json::object{{"src", "/m/1.mp4"}}, json::object{{"id", "x"}, {"src", "/m/2.mp4"}}};
    auto created = create(body);
    expectOk(created);
    const auto& d = created.at("data").as_object();
    const std::string id = str(d.at("id"));
    EXPECT_EQ(id.size(), 20u);
    EXPECT_NE(id, "ignored0000000000000");
    EXPECT_EQ(d.at("hot"), 0);
    EXPECT_EQ(d.at("status"), true);
    EXPECT_TRUE(d.at("addTime").is_string());
    EXPECT_TRUE(d.at("lastPlayTime").is_null());
    EXPECT_TRUE(d.at("issuingDate").is_null());
    // The initials of the pinyin of 电影 (dian ying); the Latin word in the title adds nothing.
    EXPECT_EQ(d.at("keyWords"), "dy");
    EXPECT_EQ(d.at("coverPosterWidth"), 300);
    const std::string cover = str(d.at("coverPoster"));
    // 20 characters of generated name plus the 4 of ".jpg". The name is not the resource's id, so
    // a replacement can get a new name while the resource keeps its id.
    EXPECT_EQ(cover.size(), 24u);
    EXPECT_EQ(cover.substr(20), ".jpg");
    EXPECT_NE(cover, id + ".jpg");
    EXPECT_EQ(idsIn(d.at("performers")), (std::set<std::string>{A, B}));
    EXPECT_EQ(idsIn(d.at("directors")), std::set<std::string>{C});
    EXPECT_EQ(idsIn(d.at("tags")), std::set<std::string>{T1});
    const auto& episodes = d.at("dramaSeries").as_array();
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0].at("src"), "/m/1.mp4");
    EXPECT_EQ(episodes[1].at("sort"), 1);
    // The picture: stored byte for byte under a ".jpg" name and served unchanged.
    EXPECT_EQ(restest::readFile(coverFolder(fb) / cover), pngBytes);
    // The mask drops the bits outside owner, group and others, so the comparison is about exactly
    // rw-r--r--.
    EXPECT_EQ((fs::status(coverFolder(fb) / cover).permissions() & fs::perms::all), fs::perms(0644));
    auto served = server->call("GET", "/api/resCoverPoster/" + fb + "/" + cover);
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.body, pngBytes);

    using PerformerLinks = models::ResourceLinksModel<models::ResourcesPerformers>;
    // Returns the id of the link row itself, not of the performer, or an empty string when the
    // resource has no such link. Comparing it before and after an edit tells a kept row from one
    // deleted and inserted again.
    auto linkOf = [&](const std::string& performer) {
        auto rows = PerformerLinks::ListByResourceID(s, id);
        for (const auto& row : *rows) {
            if (row.performer_id == performer) return row.id;
        }
        return std::string();
    };
    const std::string linkB = linkOf(B);

    // ---- edit without picture: links by difference, episodes kept, cover kept ----
    json::object edit = resourceBody(fb, "New Title");
    edit["resource"].as_object()["id"] = id;
    // This edit carries no photoBase64, so the cover name sent here must not replace the stored
    // one.
    edit["resource"].as_object()["coverPoster"] = "other.jpg";
    edit["resource"].as_object()["issuingDate"] = "2020-05-06";
    // The performers go from A, B to B, C: the link to A is dropped, the one to C added, and the
    // one to B left alone.
    edit["performers"] = json::array{json::value(B), json::value(C)};
    edit["directors"] = json::array{json::value(C)};
    edit["tags"] = json::array{json::value(T1), json::value(T2)};
    // An empty episode list in an edit does not clear the stored episodes; the comparison with d
    // below checks that they are unchanged.
    edit["dramaSeries"] = json::array{};
    auto edited = call("PUT", "/api/resource/update", edit);
    expectOk(edited);
    const auto& e = edited.at("data").as_object();
    EXPECT_EQ(e.at("title"), "New Title");
    EXPECT_EQ(str(e.at("coverPoster")), cover);
    EXPECT_EQ(e.at("issuingDate"), "2020-05-06");
    EXPECT_EQ(e.at("addTime"), d.at("addTime"));
    EXPECT_EQ(e.at("status"), true);
    EXPECT_EQ(idsIn(e.at("performers")), (std::set<std::string>{B, C}));
    EXPECT_EQ(idsIn(e.at("tags")), (std::set<std::string>{T1, T2}));
    EXPECT_EQ(e.at("dramaSeries"), d.at("dramaSeries"));
    EXPECT_EQ(linkOf(B), linkB);  // an unchanged link keeps its row
    EXPECT_TRUE(fs::exists(coverFolder(fb) / cover));

    // ---- edit with a new picture: the stored cover goes, whatever name the request sends ----
    const std::string jpegBytes = restest::jpeg(restest::picture(10, 10));
    // Seen from db/resCoverPoster/<fb>, this name leads two folders up to db/keep-me.jpg. Removing
    // the old cover by the name in the request would delete that file, while the stored name leads
    // to the right one.
    edit["resource"].as_object()["coverPoster"] = "../../keep-me.jpg";
    edit["photoBase64"] = restest::dataUrl("image/jpeg", jpegBytes);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the request goes out.
    std::ofstream(server->dir() / "db" / "keep-me.jpg") << "x";
    auto replaced = call("PUT", "/api/resource/update", edit);
    expectOk(replaced);
    const std::string newCover = str(replaced.at("data").at("coverPoster"));
    EXPECT_NE(newCover, cover);
    EXPECT_EQ(restest::readFile(coverFolder(fb) / newCover), jpegBytes);
    EXPECT_FALSE(fs::exists(coverFolder(fb) / cover));
    EXPECT_TRUE(fs::exists(server->dir() / "db" / "keep-me.jpg"));

    // ---- retag ----
    auto retagged = call("PUT", "/api/resource/update/tag", json::object{{"resourceId", id}, {"tags", json::array{json::value(T2)}}});
    expectOk(retagged);
    EXPECT_EQ(idsIn(retagged.at("data").at("tags")), std::set<std::string>{T2});

    // ---- listed ----
    auto listed = call("POST", "/api/resource/dataList",
                       json::object{{"page", 1}, {"limit", 10}, {"fetchCount", true}, {"filesBasesId", fb}});
    expectOk(listed);
    EXPECT_EQ(listed.at("data").at("total"), 1);
    EXPECT_EQ(str(listed.at("data").at("dataList").at(0).at("id")), id);
    // With one row and a limit of 10, page 5 is past the end. This request does not ask for a
    // count, so total is 0 although a row exists; the list must be [] and not null.
    auto beyond = call("POST", "/api/resource/dataList", json::object{{"page", 5}, {"limit", 10}, {"filesBasesId", fb}});
    EXPECT_EQ(json::serialize(beyond.at("data")), R"({"dataList":[],"total":0})");

    // ---- delete ----
    auto deleted = call("DELETE", "/api/resource/delete/" + id);
    expectOk(deleted);
    EXPECT_EQ(deleted.at("data"), true);
    // Code 2000 is the answer for an unknown resource. The row, the cover file, the links of all
    // three kinds and the episodes have to go together.
    EXPECT_EQ(call("GET", "/api/resource/info/" + id).at("statusCode"), 2000);
    EXPECT_FALSE(fs::exists(coverFolder(fb) / newCover));
    EXPECT_TRUE(PerformerLinks::ListByResourceID(s, id)->empty());
    EXPECT_TRUE(models::ResourceLinksModel<models::ResourcesDirectors>::ListByResourceID(s, id)->empty());
    EXPECT_TRUE(models::ResourceLinksModel<models::ResourcesTags>::ListByResourceID(s, id)->empty());
    EXPECT_TRUE(models::ResourcesDramaSeriesModel::ListByResourceID(s, id)->empty());
}

// The resource is inserted straight into the database with no links. The lists are compared as
// text, so null or a missing key would fail where a client expects an array to loop over.
TEST_P(ResourceApi, InfoOfAResourceWithoutRelationsHasEmptyLists) {
    db::Session s = session();
    std::string id = restest::addResource(s, fb, "bare", "2024-01-01 00:00:00");
    auto info = call("GET", "/api/resource/info/" + id);
    expectOk(info);
    for (const char* key : {"tags", "performers", "directors", "dramaSeries"}) {
        EXPECT_EQ(json::serialize(info.at("data").at(key)), "[]") << key;
    }
}

TEST_P(ResourceApi, DeleteSucceedsWhenTheCoverFileIsAlreadyGone) {
    json::object body = resourceBody(fb, "cover gone");
    // The payload is no complete picture, yet create accepts it; the test needs just some stored
    // file that it can take away.
    body["photoBase64"] = restest::dataUrl("image/gif", "GIF89a...");
    auto created = create(body);
    expectOk(created);
    const std::string id = str(created.at("data").at("id"));
    // The cover is removed behind the server's back, so the delete finds a name in the row but no
    // file. That must not stop the row from being deleted.
    fs::remove(coverFolder(fb) / str(created.at("data").at("coverPoster")));
    auto deleted = call("DELETE", "/api/resource/delete/" + id);
    expectOk(deleted);
}

// One refused request and its expected answer. The body is raw text so that malformed JSON can be
// sent too.
struct ErrorCase {
    std::string name, method, target, body;
    std::int64_t code;
    std::string msgPrefix;  // "" = not checked
};

// Runs all refusals first and checks the database and the cover folder once at the end, which
// works because no request in the table is meant to succeed.
TEST_P(ResourceApi, FailuresAnswerTheirCodesAndWriteNothing) {
    const std::string unknown = "nosuchresource000000";
    const std::string badParam = response::GetErrorMsg(5);
    // Left without its closing brace: each use adds the brace and whatever follows. The title is
    // searched for at the end, so no successful create may use it.
    const std::string okResource = R"({"filesBases_id":")" + fb + R"(","mode":"movies","title":"never stored")";
    // Several bodies carry tags, performers or episodes besides the reason for refusal. Relations
    // written before the refusal would then leave rows behind, which the checks after the loop
    // look for.
    const ErrorCase cases[] = {
        {"createEmptyBody", "POST", "/api/resource/create", "{}", 5, badParam},
        {"createNotJson", "POST", "/api/resource/create", "not json", 5, badParam},
        {"createEmptyTitle", "POST", "/api/resource/create",
         R"({"resource":{"filesBases_id":"x","mode":"movies","title":""}})", 5,
         badParam + " Key: 'ReqParam_Resource.Resource.Title' Error:Field validation for 'Title' failed on the 'required' tag"},
        {"createSvg", "POST", "/api/resource/create",
         R"({"resource":)" + okResource + R"(},"photoBase64":"data:image/svg+xml;base64,PHN2Zz4=","tags":["t"],"dramaSeries":[{"src":"/never"}]})",
         2002, "保存资源封面失败 : unsupported or invalid base64 string"},
        {"createBadBase64", "POST", "/api/resource/create",
         R"({"resource":)" + okResource + R"(},"photoBase64":"data:image/png;base64,@@@@"})", 2002, "保存资源封面失败 : "},
        {"updateWithoutId", "PUT", "/api/resource/update", R"({"resource":)" + okResource + "}}", 2001, "资源ID为空"},
        {"createInAnUnknownBase", "POST", "/api/resource/create",
         R"({"resource":{"filesBases_id":"nosuchbase0000000000","mode":"movies","title":"never stored"},"photoBase64":"data:image/png;base64,iVBORw0KGgo="})",
         1, "文件库不存在"},
        {"updateUnknown", "PUT", "/api/resource/update",
         R"({"resource":{"id":")" + unknown + R"(","filesBases_id":"x","mode":"m","title":"t"},"tags":["t"],"performers":["p"],"dramaSeries":[{"src":"/x"}]})",
         2000, "资源不存在"},
        {"retagUnknown", "PUT", "/api/resource/update/tag", R"({"resourceId":")" + unknown + R"(","tags":["t"]})", 2000,
         "资源不存在"},
        {"deleteUnknown", "DELETE", "/api/resource/delete/" + unknown, "", 2000, "资源不存在"},
        {"infoUnknown", "GET", "/api/resource/info/" + unknown, "", 2000, "资源不存在"},
        {"infoEmptyId", "GET", "/api/resource/info/", "", 2000, "资源不存在"},
        {"listPageZero", "POST", "/api/resource/dataList", R"({"page":0,"limit":10})", 5, badParam},
        {"listNegativePage", "POST", "/api/resource/dataList", R"({"page":-1,"limit":10})", 5, badParam},
        {"listNegativeLimit", "POST", "/api/resource/dataList", R"({"page":1,"limit":-5})", 5, badParam},
        {"listMissingLimit", "POST", "/api/resource/dataList", R"({"page":1})", 5, badParam},
        {"listPageAsText", "POST", "/api/resource/dataList", R"({"page":"1","limit":10})", 5, badParam},
        {"searchPathNotJson", "POST", "/api/resourceDramaSeries/searchPath", "[", 5, badParam},
        {"replacePathWrongType", "POST", "/api/resourceDramaSeries/replacePath", R"({"filesBasesIds":"x"})", 5, badParam},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the server directly because the fixture's call() would serialize a JSON value, and
        // some of these bodies are not JSON.
        auto res = server->call(c.method, c.target, c.body);
        ASSERT_EQ(res.status, 200) << res.body;
        auto env = testsupport::ApiServer::json(res).as_object();
        EXPECT_EQ(env.at("status"), false);
        EXPECT_EQ(env.at("statusCode"), c.code) << res.body;
        // A refusal answers with an empty object as data, unlike the null of a success without a
        // result.
        EXPECT_EQ(json::serialize(env.at("data")), "{}");
        // rfind with position 0 looks at the start of the text only, so this is a prefix test. An
        // empty prefix matches any message.
        EXPECT_EQ(str(env.at("msg")).rfind(c.msgPrefix, 0), 0u) << res.body;
    }
    // Nothing was written for the refused requests.
    db::Session s = session();
    EXPECT_EQ(*s.count(db::tableOf<models::Resources>().where("title = ?", std::string("never stored"))), 0);
    // Relation rows hold the resource's id, so a refused update or retag would have left them
    // under the unknown id even with no such resource.
    EXPECT_TRUE(models::ResourceLinksModel<models::ResourcesTags>::ListByResourceID(s, unknown)->empty());
    EXPECT_TRUE(models::ResourceLinksModel<models::ResourcesPerformers>::ListByResourceID(s, unknown)->empty());
    EXPECT_TRUE(models::ResourcesDramaSeriesModel::ListByResourceID(s, unknown)->empty());
    // fb is new for this test, so even an empty folder here would mean that a refused picture got
    // as far as the disk.
    EXPECT_FALSE(fs::exists(coverFolder(fb)));
}

// The title passes the request checks and fails only in the database, so the picture and the tag
// link must be undone along with the row.
TEST_P(ResourceApi, FailedWriteRollsBackAndKeepsNoPicture) {
    // SQLite does not enforce the length of a varchar column, so there the 300 characters would be
    // stored and nothing would fail.
    if (!isMysql()) GTEST_SKIP() << "needs an engine that enforces column lengths";
    json::object body = resourceBody(fb, std::string(300, 'x'));  // longer than varchar(200)
    body["photoBase64"] = restest::dataUrl("image/png", "png bytes");
    body["tags"] = json::array{"t0000000000000000000"};
    auto failed = create(body);
    EXPECT_EQ(failed.at("statusCode"), 1);
    EXPECT_NE(str(failed.at("msg")).find("too long"), std::string::npos) << str(failed.at("msg"));
    // Either outcome is fine: the folder was never made, or it was made and the picture in it
    // removed again.
    EXPECT_TRUE(!fs::exists(coverFolder(fb)) || fs::is_empty(coverFolder(fb)));
    db::Session s = session();
    EXPECT_EQ(*s.count(db::tableOf<models::Resources>().where("filesBases_id = ?", fb)), 0);
    // The failed create returns no resource id to search by, so the link is looked up by a tag id
    // used nowhere else in this test.
    EXPECT_EQ(*s.count(db::tableOf<models::ResourcesTags>().where("tag_id = ?", std::string("t0000000000000000000"))), 0);

    // An edit that fails the same way keeps the stored row and its cover.
    json::object good = resourceBody(fb, "kept");
    good["photoBase64"] = restest::dataUrl("image/png", "first");
    auto created = create(good);
    const std::string id = str(created.at("data").at("id"));
    const std::string cover = str(created.at("data").at("coverPoster"));
    // Adding the id turns the failing create into a failing edit. It still carries a picture, so a
    // new cover could be written before the database refuses the title.
    body["resource"].as_object()["id"] = id;
    EXPECT_EQ(call("PUT", "/api/resource/update", body).at("statusCode"), 1);
    auto info = call("GET", "/api/resource/info/" + id);
    EXPECT_EQ(info.at("data").at("title"), "kept");
    EXPECT_EQ(str(info.at("data").at("coverPoster")), cover);
    // Counts the folder's entries. Together with the unchanged cover name in the row, exactly one
    // means that the edit left no second picture behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(coverFolder(fb)), fs::directory_iterator()), 1);
}

TEST_P(ResourceApi, EpisodePathSearchAndReplace) {
    // The generated id in the path keeps the searches below from matching episodes of other tests
    // in the same database.
    const std::string root = "/media/" + fb;
    json::object older = resourceBody(fb, "older");
    older["dramaSeries"] = json::array{json::object{{"src", root + "/a/1.mp4"}}};
    std::string olderId = str(create(older).at("data").at("id"));
    json::object newer = resourceBody(fb, "newer");
    // The id occurs twice in the first path to check that a replacement changes every occurrence.
    // The second path lies outside root and must be neither found nor changed.
    newer["dramaSeries"] = json::array{json::object{{"src", root + "/b/" + fb + "/2.mp4"}}, json::object{{"src", "/else/3.mp4"}}};
    std::string newerId = str(create(newer).at("data").at("id"));
    {
        db::Session s = session();  // "newest first" decided by the time, not by the id
        ASSERT_TRUE(s.exec(db::Cond("UPDATE resources SET addTime = ? WHERE id = ?", std::string("2000-01-01 00:00:00"), olderId)).ok());
    }

    // An empty list of files bases means no filter: both resources are found although no base is
    // named.
    auto found = call("POST", "/api/resourceDramaSeries/searchPath", json::object{{"filesBasesIds", json::array{}}, {"searchPath", root}});
    expectOk(found);
    const auto& rows = found.at("data").as_array();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("title"), "newer");
    EXPECT_EQ(str(rows[0].at("resources_id")), newerId);
    EXPECT_EQ(rows[1].at("title"), "older");
    EXPECT_EQ(rows[1].as_object().size(), 4u);  // id, resources_id, src, title

    // The same search limited to another base finds nothing, so the filter is applied together
    // with the path.
    auto none = call("POST", "/api/resourceDramaSeries/searchPath",
                     json::object{{"filesBasesIds", json::array{"other"}}, {"searchPath", root}});
    EXPECT_EQ(json::serialize(none.at("data")), "[]");

    // The bare id is replaced, not a leading path: /media/<fb>/b/<fb>/2.mp4 becomes
    // /media/moved/b/moved/2.mp4. The answer lists the changed episodes only, newest resource
    // first, so /else/3.mp4 is missing from it.
    auto replaced = call("POST", "/api/resourceDramaSeries/replacePath",
                         json::object{{"filesBasesIds", json::array{json::value(fb)}}, {"searchPath", fb}, {"replacePath", "moved"}});
    expectOk(replaced);
    const auto& changed = replaced.at("data").as_array();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].at("src"), "/media/moved/b/moved/2.mp4");
    EXPECT_EQ(changed[1].at("src"), "/media/moved/a/1.mp4");
    auto info = call("GET", "/api/resource/info/" + newerId);
    EXPECT_EQ(info.at("data").at("dramaSeries").at(0).at("src"), "/media/moved/b/moved/2.mp4");
    EXPECT_EQ(info.at("data").at("dramaSeries").at(1).at("src"), "/else/3.mp4");

    // A search without a match and an empty search both succeed with null data. The empty one must
    // not count as matching every path, and the request after the loop checks that a stored path
    // is still the same.
    for (const char* search : {"nothing-matches-this", ""}) {
        auto res = server->call("POST", "/api/resourceDramaSeries/replacePath",
                                json::serialize(json::object{{"searchPath", search}, {"replacePath", "x"}}));
        // The raw text is compared, so this also pins the order of the envelope's keys and that
        // data is present as null.
        EXPECT_EQ(res.body, R"({"status":true,"statusCode":0,"msg":"OK","data":null})") << search;
    }
    EXPECT_EQ(str(call("GET", "/api/resource/info/" + olderId).at("data").at("dramaSeries").at(0).at("src")),
              "/media/moved/a/1.mp4");
}

TROVIX_DB_ENGINES(ResourceApi);

// ---- hostile ids and picture names ----

class ResourcePictureTraversal : public ResourceApi {
protected:
    // Pictures live deep below the working folder, so that every escape stays visible inside it.
    std::function<void(config::Config&)> editConfig() override {
        // Five levels up from resCoverPoster, as in "../../../../..", leads through db, b, a and
        // deep to the working folder itself, where filesBelowWorkFolder still sees a stray file.
        return [](config::Config& c) { c.system.filePath = "deep/a/b/db/"; };
    }
    // Stands in for coverFolder(), whose path assumes the default configuration.
    fs::path pictures() const { return server->dir() / "deep/a/b/db/resCoverPoster"; }

    // Every regular file below the working folder, other than the database's own.
    std::set<std::string> filesBelowWorkFolder() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(server->dir())) {
            if (!e.is_regular_file()) continue;
            std::string rel = fs::relative(e.path(), server->dir()).string();
            // These files change or appear while the server runs. The database is matched by part
            // of its name, which also leaves out companion files such as a journal.
            if (rel.find("trovix.db") == std::string::npos && rel != "err.log" && rel != "config.yaml") out.insert(rel);
        }
        return out;
    }
};

TEST_P(ResourcePictureTraversal, HostileFilesBaseIdsStoreNothingAnywhere) {
    const std::string picture = restest::dataUrl("image/png", restest::png(restest::picture(2, 2)));
    db::Session s = session();
    std::string target = restest::addResource(s, fb, "target", "2024-01-01 00:00:00");
    // The length is passed for the name with the zero byte, since a plain literal would end at
    // "x".
    const std::string hostile[] = {"..", "../..", "../../../../..", "a/b", "a\\b", ".", std::string("x\0y", 3),
                                   "/tmp", "../resCoverPoster"};
    // Taken after the target row is added and before the first request, so any difference at the
    // end comes from the requests in the loop.
    const auto before = filesBelowWorkFolder();
    for (const auto& id : hostile) {
        SCOPED_TRACE(id);
        json::object body = resourceBody(id, "hostile");
        body["photoBase64"] = picture;
        // No files base has such an id: refused before the picture is even looked at.
        auto created = create(body);
        EXPECT_EQ(created.at("statusCode"), 1);
        EXPECT_EQ(str(created.at("msg")), "文件库不存在");

        // With the target's id the same body becomes an edit that would move an existing resource
        // into the hostile base. It must be refused too, and the target's base is checked at the
        // end.
        body["resource"].as_object()["id"] = target;
        auto edited = call("PUT", "/api/resource/update", body);
        EXPECT_EQ(edited.at("statusCode"), 1);
        EXPECT_EQ(str(edited.at("msg")), "文件库不存在");
    }
    // Compares the paths of files, not their contents: no new file and none missing.
    EXPECT_EQ(filesBelowWorkFolder(), before);
    EXPECT_EQ(*s.count(db::tableOf<models::Resources>().where("title = ?", std::string("hostile"))), 0);
    EXPECT_EQ(str(call("GET", "/api/resource/info/" + target).at("data").at("filesBases_id")), fb);
}

// Here the hostile names are already in the database, as rows from elsewhere might be. Editing and
// deleting must still succeed, while the files that the names point to stay in place.
TEST_P(ResourcePictureTraversal, StoredHostileNamesNeverRemoveOtherFiles) {
    fs::create_directories(pictures() / fb);
    std::ofstream(pictures().parent_path() / "victim.jpg") << "v";  // deep/a/b/db/victim.jpg
    std::ofstream(pictures() / "victim2.jpg") << "v";
    fs::create_directories(pictures() / fb / "emptyFolder");
    db::Session s = session();
    // Joined to resCoverPoster, the pairs lead to a file one level up, to a file beside the base's
    // folder, to the first file again by another route, to a folder inside the base's folder and
    // to that folder itself.
    struct Stored {
        std::string filesBasesId, coverPoster;
    } stored[] = {{"..", "victim.jpg"}, {fb, "../victim2.jpg"}, {fb, "../../victim.jpg"}, {fb, "emptyFolder"}, {fb, "."}};
    for (const auto& st : stored) {
        SCOPED_TRACE(st.filesBasesId + " " + st.coverPoster);
        std::string id = restest::addResource(s, st.filesBasesId, "stored", "2024-01-01 00:00:00");
        // The name is written by SQL because the update route ignores the cover name in a request.
        ASSERT_TRUE(s.exec(db::Cond("UPDATE resources SET coverPoster = ? WHERE id = ?", st.coverPoster, id)).ok());
        // Rows under ".." are only deleted: an edit names a files base, and no base has that id.
        if (st.filesBasesId == fb) {
            // A replaced cover: the stored hostile name is not followed either.
            json::object edit = resourceBody(fb, "stored");
            edit["resource"].as_object()["id"] = id;
            edit["photoBase64"] = restest::dataUrl("image/png", "png!");
            expectOk(call("PUT", "/api/resource/update", edit));
        }
        // The delete answers OK even though the cover name is not followed, so such a row can
        // still be removed.
        expectOk(call("DELETE", "/api/resource/delete/" + id));
    }
    // The removal's own answers, which the services ignore.
    processors::Resources service;
    for (auto [folder, name] : {std::pair<std::string, std::string>{fb, "emptyFolder"}, {fb, "../victim2.jpg"}, {"..", "victim.jpg"}}) {
        // Called directly because the routes above do not show the refusal. A folder, a file
        // beside the base's folder and a base id of ".." each give code 2003.
        auto err = service.DeleteResourcePhoto(folder, name);
        ASSERT_TRUE(err.isCoded()) << name;
        EXPECT_EQ(err.codedData().Code, 2003);
        EXPECT_EQ(err.codedData().Msg.rfind("删除资源封面失败 : ", 0), 0u) << err.codedData().Msg;
    }
    // A file that is not there counts as removed, and an empty name means no cover, so neither is
    // an error, the second not even with ".." as the base.
    EXPECT_FALSE(service.DeleteResourcePhoto(fb, "missing.jpg"));
    EXPECT_FALSE(service.DeleteResourcePhoto("..", ""));
    EXPECT_TRUE(fs::exists(pictures().parent_path() / "victim.jpg"));
    EXPECT_TRUE(fs::exists(pictures() / "victim2.jpg"));
    EXPECT_TRUE(fs::is_directory(pictures() / fb / "emptyFolder"));
    // The stored name "." points to this folder, so it must outlive that row's edit and delete.
    EXPECT_TRUE(fs::is_directory(pictures() / fb));
}

TROVIX_DB_ENGINES(ResourcePictureTraversal);

}  // namespace
