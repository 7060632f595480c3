// Copy and move of files and folders: same path, into itself, replacing and merging, links.
#include <sys/stat.h>

#include "api/serverFileManagement/Errors.h"
#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

namespace json = boost::json;
namespace E = serverFileManagement;

using SfmCopyMove = SfmTest;

// In these tests R begins a path as a request names it, and root_ is the same folder on disk.
TEST_F(SfmCopyMove, SamePathAndIntoItselfAreRefused) {
    fs::create_directories(root_ / "f" / "sub");
    struct Case { std::string route, dest, source, msg; };
    // A path is the same when the destination folder plus the source's name gives the source: docs
    // and a.txt give docs/a.txt. Putting f into f/sub would give f/sub/f, a folder inside its own
    // source. The move into itself answers with the same text as the copy.
    const std::vector<Case> cases{
        {"copyFile", R + "/docs", R + "/docs/a.txt", std::string(E::Err_CopySamePath) + ": " + R + "/docs/a.txt"},
        {"moveFile", R + "/docs", R + "/docs/a.txt", std::string(E::Err_MoveSamePath) + ": " + R + "/docs/a.txt"},
        {"copyFile", R + "/f", R + "/f", std::string(E::Err_CopyIntoItself) + ": " + R + "/f"},
        {"copyFile", R + "/f/sub", R + "/f", std::string(E::Err_CopyIntoItself) + ": " + R + "/f"},
        {"moveFile", R + "/f/sub", R + "/f", std::string(E::Err_CopyIntoItself) + ": " + R + "/f"},
    };
    for (const auto& c : cases) {
        Answer a = call(c.route, {{"path", c.dest}, {"files", {c.source}}});
        EXPECT_EQ(a.msg(), c.msg) << c.route << " " << c.source << " -> " << c.dest;
    }
    // Into itself through a link: the destination is reached by a link to the source's subfolder.
    fs::create_symlink(root_ / "f" / "sub", root_ / "via");
    // The text "/via" does not begin with "/f", so only the resolved destination shows that it
    // lies inside the source.
    Answer a = call("copyFile", {{"path", R + "/via"}, {"files", {R + "/f"}}});
    EXPECT_EQ(a.msg(), std::string(E::Err_CopyIntoItself) + ": " + R + "/f");
    // The refusal has to come before anything is created at the destination.
    EXPECT_FALSE(fs::exists(root_ / "f" / "sub" / "f"));
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "alpha");
}

TEST_F(SfmCopyMove, CopyingOntoALinkToItselfNeverTruncates) {
    fs::create_directories(root_ / "other");
    // Opening other/a.txt for writing would follow the link and empty docs/a.txt before it could
    // be read.
    fs::create_symlink(root_ / "docs" / "a.txt", root_ / "other" / "a.txt");
    Answer a = call("copyFile", {{"path", R + "/other"}, {"files", {R + "/docs/a.txt"}}});
    // Only the code is pinned for the symbolic link, while the hard link below also pins the text.
    EXPECT_EQ(a.code(), 100);
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "alpha");
    // A hard link is the same file too.
    fs::create_directories(root_ / "hard");
    // A hard link has no target to resolve: the two paths stay different, and only the identity of
    // the file on disk shows that they are one.
    fs::create_hard_link(root_ / "docs" / "a.txt", root_ / "hard" / "a.txt");
    a = call("copyFile", {{"path", R + "/hard"}, {"files", {R + "/docs/a.txt"}}});
    EXPECT_EQ(a.msg(), std::string(E::Err_CopySamePath) + ": " + R + "/docs/a.txt");
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "alpha");
}

TEST_F(SfmCopyMove, CopyReplacesFilesAndMergesFolders) {
    fs::create_directories(root_ / "src" / "f" / "inner");
    writeFile(root_ / "src" / "f" / "x.txt", "new x");
    writeFile(root_ / "src" / "f" / "inner" / "y.txt", "y");
    writeFile(root_ / "src" / "b.txt", "b");
    fs::create_symlink(outside_, root_ / "src" / "f" / "out");           // leads outside: left out
    fs::create_symlink(root_ / "docs", root_ / "src" / "f" / "docs_link"); // inside: copied as a folder
    ::mkfifo((root_ / "src" / "f" / "pipe").c_str(), 0600);                 // not a regular file: left out
    // The destination already holds an f, so the copy has to merge: x.txt is in both and is
    // replaced, keep.txt is only here and stays.
    fs::create_directories(root_ / "dst" / "f");
    writeFile(root_ / "dst" / "f" / "x.txt", "old x");
    writeFile(root_ / "dst" / "f" / "keep.txt", "keep");
    Answer a = call("copyFile", {{"path", R + "/dst"}, {"files", {R + "/src/f", R + "/src/b.txt"}}});
    // Entries that are left out inside a folder do not turn the answer into a failure.
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "dst" / "f" / "x.txt"), "new x");
    EXPECT_EQ(readFile(root_ / "dst" / "f" / "keep.txt"), "keep");
    EXPECT_EQ(readFile(root_ / "dst" / "f" / "inner" / "y.txt"), "y");
    EXPECT_EQ(readFile(root_ / "dst" / "b.txt"), "b");
    EXPECT_EQ(readFile(root_ / "dst" / "f" / "docs_link" / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(root_ / "dst" / "f" / "out"));
    EXPECT_FALSE(fs::exists(root_ / "dst" / "f" / "pipe"));
    EXPECT_TRUE(fs::exists(root_ / "src" / "f" / "x.txt"));
    // A FIFO named directly is refused.
    a = call("copyFile", {{"path", R + "/dst"}, {"files", {R + "/src/f/pipe"}}});
    EXPECT_EQ(a.msg(), std::string(E::Err_NotRegularOrFolder) + ": " + R + "/src/f/pipe");
}

TEST_F(SfmCopyMove, ACopiedLinkBackIntoTheTreeEnds) {
    fs::create_directories(root_ / "t" / "u");
    writeFile(root_ / "t" / "u" / "z.txt", "z");
    // The link up leads back to t, so following it blindly would go through t/u/up/u/up without
    // end.
    fs::create_symlink(root_ / "t", root_ / "t" / "u" / "up");
    fs::create_directories(root_ / "dst");
    Answer a = call("copyFile", {{"path", R + "/dst"}, {"files", {R + "/t"}}});
    // That the call returns at all is the main point. Only z.txt is checked afterwards; what
    // stands at up in the copy is left open.
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "dst" / "t" / "u" / "z.txt"), "z");
}

TEST_F(SfmCopyMove, MoveCopiesThenRemovesTheSource) {
    fs::create_directories(root_ / "m" / "g");
    writeFile(root_ / "m" / "g" / "h.txt", "h");
    fs::create_directories(root_ / "dst");
    // The two sources come from different folders, and both land directly in dst under their last
    // name.
    Answer a = call("moveFile", {{"path", R + "/dst"}, {"files", {R + "/m/g", R + "/docs/a.txt"}}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "dst" / "g" / "h.txt"), "h");
    EXPECT_EQ(readFile(root_ / "dst" / "a.txt"), "alpha");
    EXPECT_FALSE(fs::exists(root_ / "m" / "g"));
    EXPECT_FALSE(fs::exists(root_ / "docs" / "a.txt"));
    if (::geteuid() == 0) return;  // root may remove from a read-only folder
    // A source that cannot be removed: copied, kept, and the failure text.
    fs::create_directories(root_ / "ro");
    // Removing a file needs write permission on its folder, not on the file. With mode 0555 the
    // file can still be read and copied, but not taken away.
    writeFile(root_ / "ro" / "k.txt", "k");
    ::chmod((root_ / "ro").c_str(), 0555);
    a = call("moveFile", {{"path", R + "/dst"}, {"files", {R + "/ro/k.txt"}}});
    ::chmod((root_ / "ro").c_str(), 0755);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open. The folder's mode is already restored here, so a
    // failed check does not leave it read-only.
    EXPECT_EQ(a.msg().rfind(std::string(E::Err_MoveDeleteFailed) + ": ", 0), 0u) << a.msg();
    EXPECT_TRUE(fs::exists(root_ / "dst" / "k.txt"));
    EXPECT_TRUE(fs::exists(root_ / "ro" / "k.txt"));
}

// A path inside another path of the same move goes with its folder: moved once, no stray copy at
// the destination's top level. A copy copies both, as asked.
TEST_F(SfmCopyMove, APathInsideAMovedFolderMovesWithIt) {
    struct Case {
        std::string route;
        std::vector<std::string> files;  // below the root
        std::vector<std::string> extra;  // entries the destination holds beside docs/...
    };
    // With docs listed first, docs/a.txt is already gone when its turn comes, and this must not
    // fail the call. With docs/sub/b.txt listed first, moving it alone would leave a b.txt at the
    // top of dst. The copy does want both: docs/a.txt and a.txt.
    const std::vector<Case> cases{
        {"moveFile", {"docs", "docs/a.txt"}, {}},
        {"moveFile", {"docs", "docs/sub"}, {}},
        {"moveFile", {"docs/sub/b.txt", "docs"}, {}},
        {"moveFile", {"docs", "via/a.txt"}, {}},  // through a link to the folder
        {"copyFile", {"docs", "docs/a.txt"}, {"a.txt"}},
    };
    for (const auto& c : cases) {
        // Each round builds the tree anew, because a move in the round before took docs away.
        // Removing via deletes the link and not what it leads to, and a missing entry is no error.
        fs::remove_all(root_ / "docs");
        fs::remove_all(root_ / "dst");
        fs::remove(root_ / "via");
        fs::create_directories(root_ / "docs" / "sub");
        writeFile(root_ / "docs" / "a.txt", "alpha");
        writeFile(root_ / "docs" / "sub" / "b.txt", "beta");
        // The target is relative, so it is resolved from the folder that holds the link, which is
        // the root.
        fs::create_symlink("docs", root_ / "via");
        fs::create_directories(root_ / "dst");
        // Taken before the call, since after a move there is no source left to compare with.
        const TreeSnapshot docs = snapshot(root_ / "docs");
        // The snapshot of docs describes what lies beneath it; the entry for the folder itself
        // comes from the snapshot of the root.
        const std::string docsFolder = snapshot(root_).at("docs");
        json::array files;
        for (const auto& f : c.files) files.emplace_back(R + "/" + f);
        const std::string what = c.route + " " + json::serialize(files);
        Answer a = call(c.route, {{"path", R + "/dst"}, {"files", files}});
        ASSERT_TRUE(a.ok()) << what << ": " << a.msg();
        TreeSnapshot expected;
        // Keys are moved one level down to match the view from dst: sub/b.txt becomes
        // docs/sub/b.txt.
        for (const auto& [rel, desc] : docs) expected["docs/" + rel] = desc;
        expected["docs"] = docsFolder;
        for (const auto& e : c.extra) expected[e] = docs.at(e);
        // Comparing the full maps catches a stray entry as well as a missing one.
        EXPECT_EQ(snapshot(root_ / "dst"), expected) << what;
        // A copy has to keep the source and a move has to remove it.
        EXPECT_EQ(fs::exists(root_ / "docs"), c.route == "copyFile") << what;
    }
}

}  // namespace
}  // namespace sfmtest
