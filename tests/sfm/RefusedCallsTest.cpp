// A call refused for one of its paths (a link out of the root, a missing file, the root itself)
// leaves the root as it was: no archive, no copy, nothing moved, removed or changed, also when the
// refused path comes after good ones.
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

}  // namespace
}  // namespace sfmtest
