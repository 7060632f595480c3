// The single-item routes on a real tree: listing and root list, search, create, open, save,
// rename, permissions, delete; the request rules (JSON only, binder failures, the 401 body).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/ServerFileManagement.h"
#include "core/Config.h"
#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

namespace json = boost::json;
namespace E = serverFileManagement;

// Collects one string member from each entry and keeps the list's order, so comparing the result
// checks the order as well as the values. A missing key or a non-string value throws and fails the
// test.
std::vector<std::string> field(const json::value& list, const char* key) {
    std::vector<std::string> out;
    for (const auto& e : list.as_array()) out.emplace_back(e.at(key).as_string());
    return out;
}

using SfmOperations = SfmTest;

TEST_F(SfmOperations, RootListForAnEmptyPathAndTheDefaultRoot) {
    Answer a = call("pathDir", {{"path", ""}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(a.msg(), "success");
    ASSERT_EQ(a.data().as_array().size(), 1u);
    const auto& e = a.data().as_array()[0];
    // A root's name is its whole configured path, unlike an ordinary listing, where the name is
    // the last part alone ("A.txt").
    EXPECT_EQ(e.at("name").as_string(), R);
    EXPECT_EQ(e.at("path").as_string(), R);
    EXPECT_EQ(e.at("type").as_string(), "directory");
    EXPECT_TRUE(e.at("is_dir").as_bool());
    EXPECT_EQ(e.at("size").as_int64(), 0);

    // A root that does not exist is left out of the list; paths below it still validate.
    setRoots({R + "/missing", R});
    a = call("pathDir", {{"path", ""}});
    EXPECT_EQ(field(a.data(), "path"), std::vector<std::string>{R});
    // The expected text is the file system's error, so the path got through the root check
    // although the root itself is absent. Validation compares text and does not need the folder to
    // exist.
    a = call("pathDir", {{"path", R + "/missing/x"}});
    EXPECT_NE(a.msg().find("no such file"), std::string::npos) << a.msg();

    // No root configured: the file system's root.
    setRoots({});
    a = call("pathDir", {{"path", ""}});
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(field(a.data(), "path"), std::vector<std::string>{"/"});
    EXPECT_EQ(field(a.data(), "name"), std::vector<std::string>{"/"});
}

TEST_F(SfmOperations, ListingFieldsAndOrder) {
    fs::create_directories(root_ / "list" / "b");
    fs::create_directories(root_ / "list" / "D");
    writeFile(root_ / "list" / "A.txt", "12345");
    writeFile(root_ / "list" / "c.txt", "");
    fs::create_symlink(root_ / "docs", root_ / "list" / "e_link");
    ::chmod((root_ / "list" / "A.txt").c_str(), 0640);
    // UTIME_OMIT leaves the access time alone. The modification time is 2023-11-14 22:13:20.25
    // UTC, given as seconds plus 250000000 nanoseconds.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 250000000}};
    ::utimensat(AT_FDCWD, (root_ / "list" / "A.txt").c_str(), times, 0);

    Answer a = call("pathDir", {{"path", R + "/list"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    // Folders first (a link to a folder counts as one), each group by lower-cased name.
    EXPECT_EQ(field(a.data(), "name"), (std::vector<std::string>{"b", "D", "e_link", "A.txt", "c.txt"}));
    EXPECT_EQ(field(a.data(), "type"), (std::vector<std::string>{"directory", "directory", "directory", "file", "file"}));
    // Index 3 is A.txt, the first entry after the three folders.
    const auto& file = a.data().as_array()[3].as_object();
    EXPECT_EQ(json::serialize(json::value(file).at("path")), "\"" + R + "/list/A.txt\"");
    // The mode is octal text without a leading zero: 0640 gives "640".
    EXPECT_EQ(file.at("permissions").as_string(), "640");
    EXPECT_EQ(file.at("size").as_int64(), 5);
    EXPECT_FALSE(file.at("is_dir").as_bool());
    const std::string when(file.at("modified_at").as_string());
    // The day's last digit, the hour and the minute stay open because the server may write local
    // time with its offset. The seconds stay at 20 since offsets are whole minutes, and the
    // fraction must be "25", without trailing zeros.
    EXPECT_TRUE(std::regex_match(when, std::regex(R"(2023-11-1\dT\d\d:\d\d:20\.25(Z|[+-]\d\d:\d\d))"))) << when;
    // Keys in record order.
    std::vector<std::string> keys;
    // boost::json objects iterate in insertion order, so this loop sees the keys in the order in
    // which the answer was written.
    for (const auto& kv : file) keys.emplace_back(kv.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "is_dir", "permissions", "size", "modified_at", "path"}));

    // A file is no folder to list.
    a = call("pathDir", {{"path", R + "/list/A.txt"}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find("not a directory"), std::string::npos) << a.msg();
}

// A folder that matches is both reported and entered: Mp4s is in the result, and so is b.mp4 two
// levels below it, although "deep" in between does not match. The link out_mp4 is reported by its
// own name, but nothing behind it is.
TEST_F(SfmOperations, SearchMatchesNamesWithoutCaseAndWalksMatchingFolders) {
    fs::create_directories(root_ / "s" / "Mp4s" / "deep");
    writeFile(root_ / "s" / "a.MP4", "");
    writeFile(root_ / "s" / "Mp4s" / "deep" / "b.mp4", "");
    writeFile(root_ / "s" / "c.txt", "");
    fs::create_symlink(outside_, root_ / "s" / "out_mp4");  // a link is not walked
    Answer a = call("searchFiles", {{"path", R + "/s"}, {"search", "Mp4"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    auto paths = field(a.data(), "path");
    // The order of search results is not part of what is checked, so they are sorted by bytes,
    // which puts "Mp4s" before "a.MP4".
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{R + "/s/Mp4s", R + "/s/Mp4s/deep/b.mp4", R + "/s/a.MP4", R + "/s/out_mp4"}));
    a = call("searchFiles", {{"path", R + "/s"}, {"search", "nothing-matches"}});
    ASSERT_TRUE(a.ok());
    // No match must still give an empty array, not null, so a client can iterate over it without a
    // special case.
    EXPECT_EQ(json::serialize(a.data()), "[]");
    // An empty search text lists the whole subtree.
    a = call("searchFiles", {{"path", R + "/s"}, {"search", ""}});
    // The six are Mp4s, deep, b.mp4, a.MP4, c.txt and out_mp4. The start folder itself is not
    // counted, nor is anything behind the link.
    EXPECT_EQ(a.data().as_array().size(), 6u);
}

// Every letter is lowered, not only A–Z: "É" sorts and matches with "é", "Ω" with "ω".
TEST_F(SfmOperations, LettersBeyondAsciiSortAndMatchWithoutCase) {
    fs::create_directories(root_ / "u");
    for (const char* name : {"Ωmega.txt", "Éclair.txt", "αlpha.txt", "échelle.txt", "Straße.txt"}) writeFile(root_ / "u" / name, "");
    Answer a = call("pathDir", {{"path", R + "/u"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    // The order is by code point of the lowered name, not by a language's alphabet: s comes before
    // é, é before α, α before ω. The two é names are then decided by their third letter, h before
    // l.
    EXPECT_EQ(field(a.data(), "name"),
              (std::vector<std::string>{"Straße.txt", "échelle.txt", "Éclair.txt", "αlpha.txt", "Ωmega.txt"}));
    struct Case { std::string search; std::vector<std::string> names; };
    // Lowering maps one letter to one letter. "STRASSE" becomes "strasse" and does not match
    // "straße", while "STRAßE" does. The first letter of "ΑLPHA" is the Greek capital alpha, not a
    // Latin A.
    const std::vector<Case> cases{
        {"é", {"échelle.txt", "Éclair.txt"}},
        {"ÉCLAIR", {"Éclair.txt"}},
        {"ω", {"Ωmega.txt"}},
        {"ΑLPHA", {"αlpha.txt"}},
        {"STRASSE", {}},
        {"STRAßE", {"Straße.txt"}},
    };
    for (const auto& c : cases) {
        a = call("searchFiles", {{"path", R + "/u"}, {"search", c.search}});
        ASSERT_TRUE(a.ok()) << a.msg();
        auto names = field(a.data(), "name");
        std::sort(names.begin(), names.end());
        // Both sides are sorted, so a case states which names match and says nothing about their
        // order.
        auto want = c.names;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want) << c.search;
    }
}

TEST_F(SfmOperations, SearchEndsInALoopOfBindMountsAndStopsWhenAsked) {
    // A walk that stops at once (the client went away) answers no list.
    auto m = serverFileManagement::newServerFileManagement();
    // The third argument is the callback that asks whether to stop. It answers true from the
    // start, and the result must then be an error rather than an empty or partial list that could
    // pass for a complete one.
    auto r = m.SearchFiles(R, "", [] { return true; });
    EXPECT_FALSE(r);
    // A bind mount of an ancestor inside the tree: the walk ends (needs the right to mount).
    fs::create_directories(root_ / "loop" / "m");
    // After the mount, loop/m shows the contents of loop, including an entry m. A failed mount
    // skips only the rest of this test; the check of the stop callback has already run.
    if (std::system(("mount --bind " + R + "/loop " + R + "/loop/m 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no right to bind-mount here";
    Answer a = call("searchFiles", {{"path", R + "/loop"}, {"search", ""}});
    // Unmounted before any check, because a failing ASSERT leaves the test body at once and would
    // leave the mount in place.
    std::system(("umount " + R + "/loop/m").c_str());
    ASSERT_TRUE(a.ok()) << a.msg();
    // Just one "m" is expected. A walk that entered the bind mount would meet the same folder
    // again and report loop/m/m as well.
    EXPECT_EQ(field(a.data(), "name"), std::vector<std::string>{"m"});
}

TEST_F(SfmOperations, CreateFileAndFolder) {
    Answer a = call("createFile", {{"name", "new.txt"}, {"path", R + "/docs"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_TRUE(a.data().as_bool());
    EXPECT_EQ(fs::file_size(root_ / "docs" / "new.txt"), 0u);
    // An existing file is never emptied by a create.
    a = call("createFile", {{"name", "a.txt"}, {"path", R + "/docs"}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find("file exists"), std::string::npos) << a.msg();
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "alpha");
    // The binder's text when path is missing; nothing is created.
    a = call("createFile", {{"name", "x.txt"}});
    // The body parses as JSON but lacks a required field, so the refusal comes from the binder,
    // and data is null rather than false.
    EXPECT_EQ(a.code(), 100);
    EXPECT_EQ(a.msg(), "Key: 'ServerFileManagement_CreateFile.Path' Error:Field validation for 'Path' failed on the 'required' tag");
    EXPECT_TRUE(a.data().is_null());

    ::umask(022);
    // With a mask of 022, a plain mkdir asking for 0777 would produce 0755. Getting the full 0777
    // means the mode is set regardless of the mask.
    a = call("createFolder", {{"name", "open"}, {"path", R}, {"permissions", "0777"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(fs::status(root_ / "open").permissions() & fs::perms::all, static_cast<fs::perms>(0777));  // umask not applied
    // 9 is not an octal digit. The mode is parsed before the folder is made, so a bad text leaves
    // nothing behind.
    a = call("createFolder", {{"name", "x"}, {"path", R}, {"permissions", "9"}});
    EXPECT_EQ(a.msg(), std::string(E::Err_InvalidPermissionsFormat) + ": strconv.ParseUint: parsing \"9\": invalid syntax");
    EXPECT_FALSE(fs::exists(root_ / "x"));
    a = call("createFolder", {{"name", "open"}, {"path", R}, {"permissions", "755"}});
    EXPECT_NE(a.msg().find("file exists"), std::string::npos) << a.msg();
    // A slash in the name is taken as a path below the given folder. Missing parents are not
    // created: "a" does not exist, so making "a/b" fails.
    a = call("createFolder", {{"name", "a/b"}, {"path", R}, {"permissions", "755"}});
    EXPECT_NE(a.msg().find("no such file"), std::string::npos) << a.msg();
}

TEST_F(SfmOperations, OpenFileInItsThreeForms) {
    // The explicit length of 16 is needed because the bytes contain NULs; without it the string
    // would end at the first one, after 8 bytes.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    writeFile(root_ / "p.png", png);
    // The literal is split because "\xffb" would be read as a single hex escape. The byte 0xFF
    // cannot occur in valid UTF-8.
    writeFile(root_ / "bad.txt", "a\xff" "b");
    Answer a = call("openFile", {{"filePath", R + "/docs/a.txt"}});
    EXPECT_EQ(a.data().as_string(), "alpha");
    a = call("openFile", {{"filePath", R + "/docs/a.txt"}, {"returnType", "text"}});
    EXPECT_EQ(a.data().as_string(), "alpha");
    a = call("openFile", {{"filePath", R + "/bad.txt"}});
    // The invalid byte is replaced by U+FFFD (EF BF BD in UTF-8), which keeps the answer a valid
    // JSON string. The bytes around it are unchanged.
    EXPECT_EQ(a.data().as_string(), "a\xef\xbf\xbd" "b");
    a = call("openFile", {{"filePath", R + "/p.png"}, {"returnType", "base64"}});
    // rfind with position 0 tests for a prefix. The characters after the comma are the base64 of
    // the eight-byte PNG signature, so both the media type and the start of the data are checked.
    EXPECT_EQ(std::string(a.data().as_string()).rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u) << a.data();
    a = call("openFile", {{"filePath", R + "/docs/a.txt"}, {"returnType", "bytes"}});
    // "bytes" gives bare base64 without the "data:" prefix that "base64" adds. Five bytes make
    // eight characters, the last one padding.
    EXPECT_EQ(a.data().as_string(), "YWxwaGE=");
    // Folders, FIFOs and files over the size cap are not read.
    a = call("openFile", {{"filePath", R + "/docs"}});
    EXPECT_NE(a.msg().find("is a directory"), std::string::npos) << a.msg();
    ::mkfifo((root_ / "fifo").c_str(), 0600);
    // A plain blocking open of a FIFO for reading waits for a writer, and there is none here.
    // Getting an answer at all shows that the route does not wait.
    a = call("openFile", {{"filePath", R + "/fifo"}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find(E::Err_NotRegularFile), std::string::npos) << a.msg();
    {
        std::ofstream big(root_ / "big.bin", std::ios::binary);
        // Seeking to 67108865 and writing one byte gives a size of 67108866, two more than 64 MiB,
        // without writing the content in between. The enclosing block closes the stream, so the
        // size is final before the call.
        big.seekp((64 << 20) + 1);
        big.put('x');
    }
    a = call("openFile", {{"filePath", R + "/big.bin"}});
    EXPECT_EQ(a.msg(), E::Err_FileTooLarge);
}

TEST_F(SfmOperations, SaveReplacesTheFileKeepingItsMode) {
    ::chmod((root_ / "docs" / "a.txt").c_str(), 0604);
    // The mode 0604 is unusual on purpose for this check: a file newly created under a common mask
    // would get 0644 or 0600, so a replacement that lost the old mode would show.
    Answer a = call("saveFile", {{"filePath", R + "/docs/a.txt"}, {"content", "beta"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "beta");
    EXPECT_EQ(fs::status(root_ / "docs" / "a.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0604));
    // A missing content field is no error; it counts as empty text and the saved file has length
    // zero.
    a = call("saveFile", {{"filePath", R + "/docs/empty.txt"}});
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(fs::file_size(root_ / "docs" / "empty.txt"), 0u);
    a = call("saveFile", {{"filePath", R + "/docs"}, {"content", "x"}});
    EXPECT_EQ(a.msg(), E::Err_SaveFile_TargetIsDirectory);
    // Saving does not create missing parent folders.
    a = call("saveFile", {{"filePath", R + "/nofolder/x.txt"}, {"content", "x"}});
    EXPECT_EQ(a.code(), 100);
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(root_ / "docs"))
        EXPECT_EQ(e.path().filename().string().find(".trovix-"), std::string::npos);
}

TEST_F(SfmOperations, RenameNeverReplaces) {
    fs::create_directories(root_ / "docs" / "sub");
    // The new name is resolved against the folder of the file, not against the root: "sub/b.txt"
    // for docs/a.txt becomes docs/sub/b.txt, so a rename can also move a file into an existing
    // subfolder.
    Answer a = call("renameFile", {{"name", "sub/b.txt"}, {"path", R + "/docs/a.txt"}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "docs" / "sub" / "b.txt"), "alpha");
    writeFile(root_ / "docs" / "c.txt", "gamma");
    // A plain POSIX rename replaces an existing target without notice. Here the call must fail,
    // and both files are read back to show that neither was changed.
    a = call("renameFile", {{"name", "sub/b.txt"}, {"path", R + "/docs/c.txt"}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find("file exists"), std::string::npos) << a.msg();
    EXPECT_EQ(readFile(root_ / "docs" / "sub" / "b.txt"), "alpha");
    EXPECT_EQ(readFile(root_ / "docs" / "c.txt"), "gamma");
    // From docs, the first ".." reaches the root and the next two leave it, so the joined path is
    // refused by the root check.
    a = call("renameFile", {{"name", "../../../x"}, {"path", R + "/docs/c.txt"}});
    EXPECT_EQ(a.msg(), E::Err_ServerFileManagement_InvalidPath);
}

TEST_F(SfmOperations, PermissionsRecursiveNeverFollowsLinks) {
    fs::create_directories(root_ / "p" / "q");
    writeFile(root_ / "p" / "q" / "f.txt", "");
    writeFile(root_ / "p" / "g.txt", "");
    fs::create_symlink(root_ / "docs" / "a.txt", root_ / "p" / "to_a");
    ::chmod((root_ / "docs" / "a.txt").c_str(), 0644);
    // The link p/to_a points to docs/a.txt, outside the tree being changed. A chmod through it
    // would turn that file's 0644 into 0750, which the check after the loop would catch.
    Answer a = call("permissionsFile", {{"files", {R + "/p"}}, {"permissions", "0750"}, {"sub_files", true}});
    ASSERT_TRUE(a.ok()) << a.msg();
    // Files and folders get the same mode; execute bits are not treated differently for files.
    for (const char* p : {"p", "p/q", "p/q/f.txt", "p/g.txt"})
        EXPECT_EQ(fs::symlink_status(root_ / p).permissions() & fs::perms::all, static_cast<fs::perms>(0750)) << p;
    EXPECT_EQ(fs::status(root_ / "docs" / "a.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0644));
    // Without the flag only the path itself changes.
    a = call("permissionsFile", {{"files", {R + "/p"}}, {"permissions", "700"}});
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(fs::status(root_ / "p").permissions() & fs::perms::all, static_cast<fs::perms>(0700));
    EXPECT_EQ(fs::status(root_ / "p" / "g.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0750));
    // The text is read before any path; a missing path ends with "设置权限失败", before any path
    // was changed.
    a = call("permissionsFile", {{"files", {R + "/p"}}, {"permissions", "8"}});
    EXPECT_EQ(a.msg().rfind(E::Err_InvalidPermissionsFormat, 0), 0u);
    // The good path comes first in the list on purpose: p keeps 0700, so the missing second path
    // was found before the first was set to 0755.
    a = call("permissionsFile", {{"files", {R + "/p", R + "/none"}}, {"permissions", "755"}});
    EXPECT_EQ(a.msg().rfind(std::string(E::Err_SetPermissionsFailed) + ": ", 0), 0u) << a.msg();
    EXPECT_EQ(fs::status(root_ / "p").permissions() & fs::perms::all, static_cast<fs::perms>(0700));
}

TEST_F(SfmOperations, DeleteRemovesTreesAndIgnoresMissingPaths) {
    fs::create_directories(root_ / "d" / "e");
    writeFile(root_ / "d" / "e" / "f.txt", "");
    // Of the three paths, one exists, one is missing and one lacks even its parent folder. Both
    // kinds of absence count as already deleted and do not fail the call.
    Answer a = call("deleteFile", {{"path", R}, {"files", {R + "/d", R + "/not-there", R + "/nofolder/x"}}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_FALSE(fs::exists(root_ / "d"));
    // The chosen paths are complete in themselves, yet a body without "path" is refused before
    // anything is removed, so docs survives.
    a = call("deleteFile", {{"files", {R + "/docs"}}});
    EXPECT_EQ(a.code(), 100);  // path is required
    EXPECT_TRUE(fs::exists(root_ / "docs"));
    a = call("deleteFile", {{"path", R}, {"files", json::array()}});
    EXPECT_TRUE(a.ok());
}

TEST_F(SfmOperations, JsonRoutesTakeOnlyJsonBodies) {
    // The empty string stands for a request with no Content-Type header at all.
    for (const std::string type : {"text/plain", "application/x-www-form-urlencoded", ""}) {
        http::Headers headers;
        if (!type.empty()) headers.emplace("Content-Type", type);
        // The body is valid JSON that would create the file, so the type alone causes the refusal.
        // An R directly before a quote opens a raw string; the R standing alone is the root path.
        auto res = raw("POST", "/api/sfm/createFile", R"({"name":"form.txt","path":")" + R + "\"}", headers);
        Answer a = parse(res);
        EXPECT_EQ(a.code(), 100) << type;
    }
    EXPECT_FALSE(fs::exists(root_ / "form.txt"));
    // The media type is compared without case, and parameters such as charset do not prevent a
    // match.
    auto res = raw("POST", "/api/sfm/createFile", R"({"name":"json.txt","path":")" + R + "\"}",
                   {{"Content-Type", "Application/JSON; charset=utf-8"}});
    EXPECT_TRUE(parse(res).ok());
}

TEST_F(SfmOperations, LoginOnRefusesWithThe401Body) {
    core::UpdateConfig([](config::Config& c) { c.general.isAdminLogin = true; });
    auto res = server().call("POST", "/api/sfm/pathDir", R"({"path":""})");
    auto down = download(R + "/docs/a.txt");
    auto up = upload(R, "x.txt", "x");
    // Login is switched off again right after the three calls and before the checks, so a failing
    // check cannot leave it on for later tests.
    core::UpdateConfig([](config::Config& c) { c.general.isAdminLogin = false; });
    for (const auto* r : {&res, &down}) {
        EXPECT_EQ(r->status, 401);
        // Compared as exact text, so the key order and the false in data are fixed too, for the
        // JSON route and the download alike.
        EXPECT_EQ(r->body, R"({"status":false,"statusCode":401,"msg":"Unauthorized","data":false})");
    }
    EXPECT_EQ(up.http, 401);
    // The upload must be refused before its content reaches the target folder.
    EXPECT_FALSE(fs::exists(root_ / "x.txt"));
}

}  // namespace
}  // namespace sfmtest
