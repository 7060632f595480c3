// Every route with paths that try to leave the root: lexical "..", links to a folder outside
// (absolute and relative), a link to a file outside, absolute paths outside, relative paths, NUL.
// Each call must fail with code 100, and (checked in TearDown) nothing outside the root changes.
#include "sfm/SfmFixture.h"

#include "api/serverFileManagement/Errors.h"

namespace sfmtest {
namespace {

namespace json = boost::json;
using namespace std::string_literals;

class SfmHostilePaths : public SfmTest {
protected:
    std::vector<std::string> hostilePaths() const {
        const std::string out = outside_.string();
        return {
            R + "/../outside/secret.txt",
            R + "/docs/../../outside",
            R + "/link_out/secret.txt",
            R + "/link_out/sub",
            R + "/rel_out/secret.txt",
            R + "/rel_out/sub/inner.txt",
            R + "/file_out",
            out + "/secret.txt",
            out,
            "/etc/passwd",
            "outside/secret.txt",
            R + "/docs/a.txt\0/../../../outside/secret.txt"s,
        };
    }

    // Each route, with the hostile path in each of its path fields.
    std::vector<std::pair<std::string, json::value>> jsonCalls(const std::string& p) const {
        const std::string a = R + "/docs/a.txt";
        return {
            {"pathDir", {{"path", p}}},
            {"searchFiles", {{"path", p}, {"search", ""}}},
            {"createFile", {{"name", "new.txt"}, {"path", p}}},
            {"createFolder", {{"name", "newdir"}, {"path", p}, {"permissions", "777"}}},
            {"openFile", {{"filePath", p}}},
            {"openFile", {{"filePath", p}, {"returnType", "base64"}}},
            {"saveFile", {{"filePath", p}, {"content", "pwned"}}},
            {"renameFile", {{"name", "renamed"}, {"path", p}}},
            {"copyFile", {{"path", R}, {"files", {p}}}},
            {"copyFile", {{"path", p}, {"files", {a}}}},
            {"moveFile", {{"path", R}, {"files", {p}}}},
            {"moveFile", {{"path", p}, {"files", {a}}}},
            {"compressFile", {{"path", R}, {"files", {p}}}},
            {"compressFile", {{"path", p}, {"files", {a}}}},
            {"permissionsFile", {{"files", {p}}, {"permissions", "777"}, {"sub_files", true}}},
            {"permissionsFile", {{"files", {p}}, {"permissions", "0"}, {"sub_files", false}}},
            {"unCompressFile", {{"file", p}}},
            {"deleteFile", {{"path", R}, {"files", {p}}}},
        };
    }
};

TEST_F(SfmHostilePaths, EveryRouteRefusesEveryPathLeavingTheRoot) {
    const std::string alpha = readFile(root_ / "docs" / "a.txt");
    // A link to a file outside is itself inside the root: renaming or deleting it acts on the
    // link (see ALinkToOutsideIsRemovedAsALinkAndNeverFollowed); every other use follows it.
    const std::string linkItself = R + "/file_out";
    for (const auto& p : hostilePaths()) {
        for (const auto& [route, body] : jsonCalls(p)) {
            if (p == linkItself && (route == "renameFile" || route == "deleteFile")) continue;
            Answer a = call(route, body);
            EXPECT_EQ(a.http, 200) << route << " " << p;
            EXPECT_FALSE(a.ok()) << route << " " << json::serialize(body);
            EXPECT_EQ(a.code(), 100) << route << " " << json::serialize(body);
            EXPECT_TRUE(a.data().is_null()) << route;
        }
        Answer up = upload(p, "x.txt", "pwned");
        EXPECT_EQ(up.code(), 100) << "upload into " << p;
        auto down = download(p);
        EXPECT_EQ(down.status, 200) << p;
        EXPECT_EQ(parse(down).code(), 100) << "download of " << p;
    }
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), alpha);  // the file used as a source stayed
}

TEST_F(SfmHostilePaths, NamesThatLeadOutOfTheFolderAreRefused) {
    writeFile(root_ / "top.txt", "top");
    const std::vector<std::string> names{"../x.txt", "../../outside/new.txt", "../link_out/new.txt", "../rel_out/new.txt",
                                         "a\0b"s};
    for (const auto& name : names) {
        for (const auto& [route, body] : std::vector<std::pair<std::string, json::value>>{
                 {"createFile", {{"name", name}, {"path", R}}},
                 {"createFolder", {{"name", name}, {"path", R}, {"permissions", "755"}}},
                 {"renameFile", {{"name", name}, {"path", R + "/top.txt"}}},
             }) {
            Answer a = call(route, body);
            EXPECT_EQ(a.code(), 100) << route << " " << json::serialize(body);
        }
        EXPECT_EQ(upload(R, name, "pwned").code(), 100) << name;
    }
    EXPECT_TRUE(fs::exists(root_ / "top.txt"));
    EXPECT_FALSE(fs::exists(base_ / "x.txt"));
}

TEST_F(SfmHostilePaths, EncodedFormsInTheDownloadQueryAreDecodedThenChecked) {
    for (const std::string& target : {"/api/sfm/downloadFile?filePath=" + R + "/%2e%2e/outside/secret.txt",
                                     "/api/sfm/downloadFile?filePath=" + R + "/link%5Fout/secret.txt",
                                     "/api/sfm/downloadFile?filePath=" + R + "/docs/a.txt%00/../../../outside/secret.txt"}) {
        auto res = raw("GET", target, "", {});
        Answer a = parse(res);
        EXPECT_EQ(a.code(), 100) << target;
        EXPECT_EQ(res.body.find("secret\""), std::string::npos);
    }
    // A literal "%2e%2e" in a JSON path is a plain name, not a way up.
    Answer a = call("pathDir", {{"path", R + "/%2e%2e"}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find("no such file"), std::string::npos) << a.msg();
}

TEST_F(SfmHostilePaths, TheRootItselfIsNeverDeletedMovedRenamedOrChangedRecursively) {
    const std::string protectedText = serverFileManagement::Err_RootPathProtected;
    for (const std::string& root : {R, R + "/", R + "/docs/.."}) {
        for (const auto& [route, body] : std::vector<std::pair<std::string, json::value>>{
                 {"deleteFile", {{"path", R}, {"files", {root}}}},
                 {"moveFile", {{"path", R + "/docs"}, {"files", {root}}}},
                 {"renameFile", {{"name", "elsewhere"}, {"path", root}}},
                 {"permissionsFile", {{"files", {root}}, {"permissions", "700"}, {"sub_files", true}}},
             }) {
            Answer a = call(route, body);
            EXPECT_FALSE(a.ok()) << route << " " << root;
            EXPECT_EQ(a.msg(), protectedText) << route << " " << root;
        }
    }
    // A link inside the root to the root's own folder is the root too for a recursive change.
    fs::create_symlink(root_, root_ / "docs" / "self");
    Answer a = call("permissionsFile", {{"files", {R + "/docs/self"}}, {"permissions", "700"}, {"sub_files", true}});
    EXPECT_EQ(a.msg(), protectedText);
    // Delete of "" removes nothing and succeeds.
    a = call("deleteFile", {{"path", R}, {"files", {""}}});
    EXPECT_TRUE(a.ok());
    EXPECT_TRUE(fs::exists(root_ / "docs" / "a.txt"));
}

TEST_F(SfmHostilePaths, ALinkToOutsideIsRemovedAsALinkAndNeverFollowed) {
    Answer a = call("deleteFile", {{"path", R}, {"files", {R + "/link_out", R + "/file_out"}}});
    EXPECT_TRUE(a.ok()) << a.msg();
    EXPECT_FALSE(fs::is_symlink(root_ / "link_out"));
    EXPECT_TRUE(fs::exists(outside_ / "secret.txt"));
    // Recursive permissions on a folder holding links to outside change the folder, not the outside.
    fs::create_symlink(outside_, root_ / "docs" / "out");
    a = call("permissionsFile", {{"files", {R + "/docs"}}, {"permissions", "750"}, {"sub_files", true}});
    EXPECT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(fs::status(root_ / "docs" / "a.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0750));
}

// A link that leads out of the root is refused alike whether its target exists or not, by every
// route: no answer tells what lies outside the roots.
TEST_F(SfmHostilePaths, ALinkOutOfTheRootAnswersAlikeWhetherItsTargetExistsOrNot) {
    struct Shape {
        std::string name;
        fs::path present, missing;  // the link's target, existing or not
        std::string below;          // what the path names beneath the link
    };
    const std::vector<Shape> shapes{
        {"to a file", outside_ / "secret.txt", outside_ / "missing.txt", ""},
        {"to a folder", outside_ / "sub", outside_ / "gone", "/inner.txt"},
        {"relative, to a folder", "../outside/sub", "../outside/gone", "/inner.txt"},
        {"to the folder above", outside_, outside_ / "gone", "/sub"},
        {"through a file", outside_ / "secret.txt" / "x", outside_ / "missing.txt" / "x", ""},
    };
    const std::string p = R + "/probe";
    // Each answer of every route for a path beneath the link, and of copying and packing a
    // folder that holds the link, from a fresh root each time.
    auto answersThrough = [&](const fs::path& target, const std::string& below) {
        std::vector<std::pair<std::string, std::string>> out;
        auto plant = [&] {
            for (const auto& e : fs::directory_iterator(root_)) fs::remove_all(e.path());
            fs::create_directories(root_ / "docs");
            fs::create_directories(root_ / "holder");
            writeFile(root_ / "docs" / "a.txt", "alpha");
            fs::create_symlink(target, root_ / "probe");
            fs::create_symlink(target, root_ / "holder" / "probe");
        };
        auto calls = jsonCalls(p + below);
        calls.push_back({"copyFile", {{"path", R + "/docs"}, {"files", {R + "/holder"}}}});
        calls.push_back({"compressFile", {{"path", R + "/docs"}, {"files", {R + "/holder"}}}});
        for (const auto& [route, body] : calls) {
            plant();
            Answer a = call(route, body);
            out.emplace_back(route + " " + json::serialize(body), std::to_string(a.http) + " " + json::serialize(a.body));
        }
        plant();
        out.emplace_back("upload", json::serialize(upload(p + below, "x.txt", "pwned").body));
        plant();
        auto down = download(p + below);
        out.emplace_back("download", std::to_string(down.status) + " " + down.header("Content-Type") + " " + down.body);
        return out;
    };
    const std::string refused = serverFileManagement::Err_ServerFileManagement_InvalidPath;
    for (const auto& shape : shapes) {
        const auto present = answersThrough(shape.present, shape.below);
        const auto missing = answersThrough(shape.missing, shape.below);
        ASSERT_EQ(present.size(), missing.size());
        for (std::size_t i = 0; i < present.size(); ++i)
            EXPECT_EQ(present[i].second, missing[i].second) << shape.name << ": " << present[i].first;
        // The download gives the envelope of a path outside the roots.
        for (const auto* answers : {&present, &missing})
            EXPECT_NE(answers->back().second.find("\"msg\":\"" + refused + "\""), std::string::npos)
                << shape.name << ": " << answers->back().second;
    }
}

}  // namespace
}  // namespace sfmtest
