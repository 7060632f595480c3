// A call refused for one of its paths (a link out of the root, a missing file, the root itself)
// leaves the root as it was: no archive, no copy, nothing moved, removed or changed, also when the
// refused path comes after good ones.
#include <functional>

#include "sfm/SfmFixture.h"

#include "api/serverFileManagement/Errors.h"

namespace sfmtest {
namespace {

namespace json = boost::json;

using SfmRefusedCalls = SfmTest;

TEST_F(SfmRefusedCalls, ARefusedCopyMoveOrPackLeavesNothingBehind) {
    const std::string refused = serverFileManagement::Err_ServerFileManagement_InvalidPath;
    const std::string good = R + "/docs/a.txt";
    struct Case {
        std::string route;
        json::value body;
        std::string msg;  // "" for the path refusal
    };
    const std::vector<Case> cases{
        {"compressFile", {{"path", R + "/docs"}, {"files", {R + "/link_out/secret.txt"}}}, ""},
        {"compressFile", {{"path", R + "/docs"}, {"files", {good, R + "/file_out"}}}, ""},
        {"compressFile", {{"path", R + "/docs"}, {"files", {R + "/docs", R + "/rel_out/sub"}}}, ""},
        {"compressFile", {{"path", R + "/docs"}, {"files", {good, R + "/docs/missing.txt"}}},
         "open " + R + "/docs/missing.txt: no such file or directory"},
        {"copyFile", {{"path", R + "/dest"}, {"files", {good, R + "/link_out/secret.txt"}}}, ""},
        {"copyFile", {{"path", R + "/dest"}, {"files", {R + "/docs", R + "/docs/missing.txt"}}},
         "open " + R + "/docs/missing.txt: no such file or directory"},
        {"moveFile", {{"path", R + "/dest"}, {"files", {good, R + "/file_out"}}}, ""},
        {"moveFile", {{"path", R + "/dest"}, {"files", {R + "/docs", R + "/rel_out/sub"}}}, ""},
        {"deleteFile", {{"path", R}, {"files", {good, R + "/link_out/sub"}}}, ""},
        {"deleteFile", {{"path", R}, {"files", {R + "/dest", R}}}, serverFileManagement::Err_RootPathProtected},
        {"permissionsFile", {{"files", {good, R + "/file_out"}}, {"permissions", "600"}, {"sub_files", false}},
         std::string(serverFileManagement::Err_SetPermissionsFailed) + ": " + refused},
        {"permissionsFile", {{"files", {R + "/docs", R}}, {"permissions", "700"}, {"sub_files", true}},
         serverFileManagement::Err_RootPathProtected},
    };
    fs::create_directories(root_ / "dest");
    const TreeSnapshot before = snapshot(root_);
    for (const auto& c : cases) {
        for (int round = 0; round < 2; ++round) {  // twice: the second in the same second as the first
            Answer a = call(c.route, c.body);
            EXPECT_EQ(a.code(), 100) << c.route << " " << json::serialize(c.body);
            if (c.msg.empty())
                EXPECT_EQ(a.msg(), refused) << c.route << " " << json::serialize(c.body);
            else
                EXPECT_EQ(a.msg(), c.msg) << c.route << " " << json::serialize(c.body);
        }
        EXPECT_EQ(snapshot(root_), before) << c.route << " " << json::serialize(c.body);
    }
}

// What already lies at a destination (a link out of the root, present or dangling, a file where a
// folder goes, the archive itself) is met while checking: the call is refused before it writes
// anything, with the text of the path it refuses.
TEST_F(SfmRefusedCalls, WhatLiesAtTheDestinationIsCheckedBeforeAnyWrite) {
    const std::string refused = serverFileManagement::Err_ServerFileManagement_InvalidPath;
    // Builds <zip> with the entries named after it, each holding its own name.
    const char* build = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in sys.argv[2:]:
        z.writestr(name, name)
)";
    const json::value copyBody{{"path", R + "/dst"}, {"files", {R + "/src/a.txt", R + "/src/dir", R + "/src/b.txt"}}};
    const json::value unpackBody{{"file", R + "/z/in.zip"}};
    const std::vector<std::string> slip{"ok1.txt", "lnk_out/slip.txt", "ok3.txt"};
    struct Case {
        std::string what;
        std::function<void()> plant;
        std::vector<std::string> entries;  // of z/in.zip
        std::string route;
        json::value body;
        std::string msg;
    };
    const fs::path dst = root_ / "dst";
    const std::vector<Case> cases{
        {"unpack beside a link out", [&] { fs::create_symlink(outside_ / "sub", root_ / "z" / "lnk_out"); }, slip,
         "unCompressFile", unpackBody, refused},
        {"unpack beside a dangling link out", [&] { fs::create_symlink(outside_ / "gone", root_ / "z" / "lnk_out"); },
         slip, "unCompressFile", unpackBody, refused},
        {"unpack beside a file where a folder goes", [&] { writeFile(root_ / "z" / "lnk_out", "file"); }, slip,
         "unCompressFile", unpackBody, "mkdir " + R + "/z/lnk_out: not a directory"},
        {"unpack of an entry named like the archive", [] {}, {"ok1.txt", "in.zip", "ok3.txt"}, "unCompressFile",
         unpackBody, std::string(serverFileManagement::Err_ZipEntryIsArchive) + ": in.zip"},
        {"copy onto a link out", [&] { fs::create_symlink(outside_ / "sub", dst / "dir"); }, {}, "copyFile", copyBody,
         refused},
        {"move onto a link out", [&] { fs::create_symlink(outside_ / "sub", dst / "dir"); }, {}, "moveFile", copyBody,
         refused},
        {"copy onto a dangling link out", [&] { fs::create_symlink("../../outside/gone", dst / "dir"); }, {}, "copyFile",
         copyBody, refused},
        {"move merging into a folder that holds a link out",
         [&] {
             fs::create_directories(dst / "dir");
             fs::create_symlink(outside_, dst / "dir" / "deep");
         },
         {}, "moveFile", copyBody, refused},
        {"copy of a folder onto a file", [&] { writeFile(dst / "dir", "file"); }, {}, "copyFile", copyBody,
         "mkdir " + R + "/dst/dir: not a directory"},
    };
    for (const auto& c : cases) {
        for (const char* d : {"src", "dst", "z"}) fs::remove_all(root_ / d);
        fs::create_directories(root_ / "src" / "dir" / "deep");
        for (const char* f : {"a.txt", "b.txt", "dir/x.txt", "dir/deep/y.txt"}) writeFile(root_ / "src" / f, f);
        fs::create_directories(dst);
        fs::create_directories(root_ / "z");
        if (!c.entries.empty()) {
            std::vector<std::string> args{(root_ / "z" / "in.zip").string()};
            args.insert(args.end(), c.entries.begin(), c.entries.end());
            runPython(build, args);
        }
        c.plant();
        const TreeSnapshot before = snapshot(root_);
        Answer a = call(c.route, c.body);
        EXPECT_EQ(a.code(), 100) << c.what;
        EXPECT_EQ(a.msg(), c.msg) << c.what;
        EXPECT_EQ(snapshot(root_), before) << c.what;
    }
}

}  // namespace
}  // namespace sfmtest
