// A chosen path replaced between a call's check and its writes (by a link out of the root, or by
// another file) is refused when the call reaches it: nothing outside the root is read or changed
// (checked in TearDown), and the replacement is neither copied, packed, changed nor removed.
#include <sys/stat.h>

#include <functional>

#include "api/serverFileManagement/CheckHook.h"
#include "api/serverFileManagement/Errors.h"
#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

namespace json = boost::json;
namespace E = serverFileManagement;

using SfmReplacedPath = SfmTest;

TEST_F(SfmReplacedPath, APathReplacedAfterTheCheckIsRefused) {
    const std::string refused = E::Err_ServerFileManagement_InvalidPath;
    const fs::path b = root_ / "docs" / "b.txt";
    struct Swap {
        std::string name;
        std::function<void()> replace;
    };
    const std::vector<Swap> swaps{
        {"a link out", [&] {
             fs::create_symlink(outside_ / "secret.txt", b.string() + ".new");
             fs::rename(b.string() + ".new", b);
         }},
        {"another file", [&] {
             writeFile(b.string() + ".new", "other");
             fs::rename(b.string() + ".new", b);
         }},
    };
    const std::vector<std::string> chosen{R + "/docs/a.txt", R + "/docs/b.txt"};
    struct Case {
        std::string route;
        json::value body;
        std::string msg;  // when another file took the place ("" for the path refusal)
    };
    const std::vector<Case> cases{
        {"deleteFile", {{"path", R}, {"files", {chosen[0], chosen[1]}}}, ""},
        {"copyFile", {{"path", R + "/dst"}, {"files", {chosen[0], chosen[1]}}}, ""},
        {"moveFile", {{"path", R + "/dst"}, {"files", {chosen[0], chosen[1]}}}, ""},
        {"permissionsFile", {{"files", {chosen[0], chosen[1]}}, {"permissions", "600"}, {"sub_files", false}},
         std::string(E::Err_SetPermissionsFailed) + ": " + refused},
        {"compressFile", {{"path", R + "/dst"}, {"files", {chosen[0], chosen[1]}}},
         std::string(E::Err_PackedFileChanged) + ": " + chosen[1]},
    };
    for (const auto& swap : swaps) {
        for (const auto& c : cases) {
            const std::string what = c.route + " with " + swap.name;
            fs::remove_all(root_ / "docs");
            fs::remove_all(root_ / "dst");
            fs::create_directories(root_ / "docs");
            fs::create_directories(root_ / "dst");
            writeFile(root_ / "docs" / "a.txt", "alpha");
            writeFile(b, "beta");
            E::afterPathsChecked = swap.replace;
            Answer a = call(c.route, c.body);
            E::afterPathsChecked = nullptr;
            EXPECT_EQ(a.code(), 100) << what;
            const bool link = swap.name == "a link out";
            const std::string expected = c.msg.empty() || (link && c.route != "permissionsFile") ? refused : c.msg;
            EXPECT_EQ(a.msg(), expected) << what;
            // The replacement is where it was put, unchanged.
            EXPECT_EQ(fs::is_symlink(b), link) << what;
            if (!link) {
                EXPECT_EQ(readFile(b), "other") << what;
                EXPECT_EQ(fs::status(b).permissions() & fs::perms::all, static_cast<fs::perms>(0644)) << what;
            }
            EXPECT_FALSE(fs::exists(root_ / "dst" / "b.txt")) << what;
            if (c.route == "compressFile") {
                EXPECT_TRUE(fs::is_empty(root_ / "dst")) << what;
            }
        }
    }
}

}  // namespace
}  // namespace sfmtest
