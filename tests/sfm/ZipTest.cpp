// Pack and unpack: entry names, Deflate, unique archive names, a folder packed into itself, and
// an archive built by Python's zipfile with hostile entries.
#include <sys/stat.h>

#include <functional>
#include <random>
#include <regex>
#include <set>

#include "api/serverFileManagement/Errors.h"
#include "api/serverFileManagement/PackHook.h"
#include "sfm/SfmFixture.h"
#include "sfm/SmallFileSystem.h"

namespace sfmtest {
namespace {

namespace json = boost::json;
namespace E = serverFileManagement;

// "name method size" per entry of a zip archive, read by Python's zipfile.
const char* kListZip = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    for i in z.infolist():
        print(i.filename, i.compress_type, i.file_size, i.flag_bits & 0x800 != 0, i.date_time[0], z.read(i).decode('utf-8', 'replace'))
)";

// The entry names of an archive whose every entry reads back whole, and how each was made:
// "name system attributes".
const char* kCheckZip = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, i.create_system, i.external_attr)
)";

// Packs and unpacks through the compressFile and unCompressFile calls, with Python's zipfile as
// the second implementation that reads the packed archives and builds the hostile ones. Tests work
// below the fixture's root_, whose path goes into the requests as R, while outside_ stands for
// what must stay out of reach. The name of a new archive is not taken from the answer: archivesIn
// finds it by its prefix in the target folder, sorted because directory iteration has no fixed
// order. Unpacking writes beside the archive, which is why several tests give the archive a folder
// of its own.
std::vector<fs::path> archivesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("compressed_files_", 0) == 0) out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

using SfmZip = SfmTest;

TEST_F(SfmZip, PackNamesEntriesBelowTheParentWithDeflate) {
    fs::create_directories(root_ / "f" / "e");  // an empty folder gives no entry
    writeFile(root_ / "f" / "a.txt", "aaaa");
    writeFile(root_ / "f" / "中文.txt", "zh");
    writeFile(root_ / "b.txt", "bb");
    fs::create_symlink(outside_ / "secret.txt", root_ / "f" / "leak.txt");  // leads outside: left out
    fs::create_directories(root_ / "out");
    // The files are given as f, then b.txt, and the listing below expects the entries in that same
    // order. Names start at the last part of each given path, so f/a.txt keeps its folder and
    // b.txt has none.
    Answer a = call("compressFile", {{"path", R + "/out"}, {"files", {R + "/f", R + "/b.txt"}}});
    ASSERT_TRUE(a.ok()) << a.msg();
    auto archives = archivesIn(root_ / "out");
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_TRUE(std::regex_match(archives[0].filename().string(), std::regex(R"(compressed_files_\d{14}\.zip)")));
    // Method 8 is Deflate, used even for a file of 2 bytes. The True marks flag 0x800, which says
    // the name is UTF-8: it is set for the Chinese name and stays off for plain ASCII ones. 1980
    // is the first year a zip date can hold, so the files' real times do not show.
    EXPECT_EQ(runPython(kListZip, {archives[0].string()}),
              "f/a.txt 8 4 False 1980 aaaa\n"
              "f/中文.txt 8 2 True 1980 zh\n"
              "b.txt 8 2 False 1980 bb\n");
    // Made by MS-DOS with no attributes: no permission bits.
    EXPECT_EQ(runPython(kCheckZip, {archives[0].string()}), "f/a.txt 0 0\nf/中文.txt 0 0\nb.txt 0 0\n");
}

// A file that fails while the archive is written (removed or replaced since it was listed): the
// answer is its failure, and no archive is left.
TEST_F(SfmZip, PackAnswersAFileThatFailsAndLeavesNoArchive) {
    // One way to spoil a file between the listing of the folder and the writing of the archive. An
    // empty msg stands for a file that is gone, "changed" for one whose path now leads to
    // something else; the text to expect is built from it further down.
    struct Case {
        std::string name;
        std::string spoiled;  // below f
        std::function<void(const fs::path&)> spoil;
        std::string msg;      // after the spoiled file's path
    };
    const std::string gone = ": no such file or directory";
    const std::string changed = std::string(E::Err_PackedFileChanged) + ": ";
    const std::vector<Case> cases{
        {"removed", "b.txt", [](const fs::path& p) { fs::remove(p); }, ""},
        {"first removed", "a.txt", [](const fs::path& p) { fs::remove(p); }, ""},
        {"replaced by a file", "b.txt",
         [](const fs::path& p) {
             writeFile(p.string() + ".new", "other");  // a new file, so never the old one's inode
             fs::rename(p.string() + ".new", p);
         },
         "changed"},
        {"replaced by a FIFO", "c.txt", [](const fs::path& p) { fs::remove(p); ::mkfifo(p.c_str(), 0644); }, "changed"},
    };
    for (const auto& c : cases) {
        fs::create_directories(root_ / "f");
        for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(root_ / "f" / n, n);
        fs::create_directories(root_ / "out");
        const fs::path spoiled = root_ / "f" / c.spoiled;
        // The hook holds references to c and spoiled, which live only for this round. It must be
        // cleared right after the call, or a later pack would run it on dead objects.
        E::beforeArchiveWritten = [&] { c.spoil(spoiled); };
        Answer a = call("compressFile", {{"path", R + "/out"}, {"files", {R + "/f"}}});
        E::beforeArchiveWritten = nullptr;
        EXPECT_EQ(a.code(), 100) << c.name;
        // For "removed" this expects "open <root>/f/b.txt: no such file or directory"; for the
        // replaced files it expects the Err_PackedFileChanged text followed by the path.
        EXPECT_EQ(a.msg(), c.msg == "changed" ? changed + spoiled.string() : "open " + spoiled.string() + gone) << c.name;
        EXPECT_TRUE(archivesIn(root_ / "out").empty()) << c.name;
        // The next case needs all three files in their first state, and this one may have left a
        // FIFO or a missing file behind.
        fs::remove_all(root_ / "f");
        fs::remove_all(root_ / "out");
    }
}

TEST_F(SfmZip, PackThatCannotBeWrittenLeavesNoArchive) {
    // The target holds 64 KiB and the file 512 KiB. Random bytes do not shrink under Deflate, so
    // the archive cannot fit and the disk fills up in the middle of the writing.
    SmallFileSystem small(root_ / "small", 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    // A fixed seed gives the same bytes in every run.
    std::mt19937 noise(7);
    std::string big(512 * 1024, '\0');
    for (char& ch : big) ch = static_cast<char>(noise());
    writeFile(root_ / "big.bin", big);
    Answer a = call("compressFile", {{"path", R + "/small"}, {"files", {R + "/big.bin"}}});
    EXPECT_EQ(a.code(), 100);
    EXPECT_NE(a.msg().find("No space left on device"), std::string::npos) << a.msg();
    // The part written before the disk was full must be gone too, under any name that archivesIn
    // would find.
    EXPECT_TRUE(archivesIn(root_ / "small").empty());
}

// Folders give no entries: packing only empty folders gives the valid empty archive.
TEST_F(SfmZip, PackingOnlyEmptyFoldersGivesAnEmptyArchive) {
    fs::create_directories(root_ / "f" / "e" / "deeper");
    fs::create_directories(root_ / "g");
    Answer a = call("compressFile", {{"path", R}, {"files", {R + "/f", R + "/g"}}});
    ASSERT_TRUE(a.ok()) << a.msg();
    auto archives = archivesIn(root_);
    ASSERT_EQ(archives.size(), 1u);
    // 22 bytes is the size of a zip's end record without a comment, the smallest valid archive: no
    // entries and nothing else.
    EXPECT_EQ(fs::file_size(archives[0]), 22u);
    EXPECT_EQ(runPython(kCheckZip, {archives[0].string()}), "");
    // Unpacking accepts an archive without entries, unlike a file of 0 bytes, which is refused as
    // invalid.
    a = call("unCompressFile", {{"file", archives[0].string()}});
    EXPECT_TRUE(a.ok()) << a.msg();
}

TEST_F(SfmZip, TwoPacksInOneSecondKeepBothArchives) {
    std::set<std::string> names;
    // The packs follow one another at once, so they normally fall within the same second and ask
    // for the same time in the name. Three archives at the end show that none replaced another.
    for (int i = 0; i < 3; ++i) {
        Answer a = call("compressFile", {{"path", R}, {"files", {R + "/docs/a.txt"}}});
        ASSERT_TRUE(a.ok()) << a.msg();
    }
    auto archives = archivesIn(root_);
    EXPECT_EQ(archives.size(), 3u);
    // Reading each archive back shows that the later packs did not damage the earlier ones. The
    // fixture's docs/a.txt holds "alpha", hence the size 5.
    for (const auto& p : archives) EXPECT_EQ(runPython(kListZip, {p.string()}), "a.txt 8 5 False 1980 alpha\n");
}

TEST_F(SfmZip, PackingAFolderIntoItselfEndsWithoutTheArchive) {
    fs::create_directories(root_ / "self" / "in");
    writeFile(root_ / "self" / "in" / "x.txt", "x");
    // The archive is created in self/in, a folder that is itself being packed. If the pack took in
    // its own output, the archive would list itself or grow while being read.
    Answer a = call("compressFile", {{"path", R + "/self/in"}, {"files", {R + "/self"}}});
    ASSERT_TRUE(a.ok()) << a.msg();
    auto archives = archivesIn(root_ / "self" / "in");
    ASSERT_EQ(archives.size(), 1u);
    // x.txt is the one entry expected: the archive lying next to it is left out.
    EXPECT_EQ(runPython(kListZip, {archives[0].string()}), "self/in/x.txt 8 1 False 1980 x\n");
}

// The bad entry comes after good ones in each archive, so an unpack that checked names while
// writing would already have left good/one.txt behind. The link entry is marked as made on Unix,
// with the symlink type in the upper 16 bits of its attributes and the link's target as its
// content.
TEST_F(SfmZip, UnpackRefusesABadEntryBeforeWritingAnyAndCreatesNoLink) {
    // One archive per bad name: <dir>/slip<i>.zip; and <dir>/clean.zip without one.
    const char* build = R"(
import os, sys, zipfile, stat
def archive(path, bad):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('good/one.txt', 'one')
        link = zipfile.ZipInfo('good/link')
        link.create_system = 3
        link.external_attr = (stat.S_IFLNK | 0o777) << 16
        z.writestr(link, sys.argv[2])
        z.writestr('two.txt', 'two')
        if bad is not None:
            z.writestr(bad, 'evil')
        z.writestr('after.txt', 'after')
for i, bad in enumerate(sys.argv[3:]):
    archive(os.path.join(sys.argv[1], f'slip{i}.zip'), bad)
archive(os.path.join(sys.argv[1], 'clean.zip'), None)
)";
    // The names climb out directly, start at the root, climb after going down (good/../../ goes
    // one down and two up), use backslashes or a drive letter, or name no file at all ("./").
    const std::vector<std::string> badNames{"../evil.txt", "/abs/evil.txt", "good/../../evil.txt", "..\\evil.txt",
                                            "C:/evil.txt", "./", "good/..\\..\\evil.txt"};
    // The script takes the folder for the archives first, then the link's target, then the bad
    // names; slip0.zip belongs to the first of them.
    std::vector<std::string> args{(root_ / "archives").string(), outside_.string()};
    args.insert(args.end(), badNames.begin(), badNames.end());
    fs::create_directories(root_ / "archives");
    runPython(build, args);
    for (std::size_t i = 0; i < badNames.size(); ++i) {
        const std::string& bad = badNames[i];
        fs::create_directories(root_ / "z");
        const fs::path zip = root_ / "z" / "slip.zip";
        // Each archive moves into a fresh z before the snapshot is taken, so the snapshot already
        // includes it and anything the unpack adds shows as a difference.
        fs::rename(root_ / "archives" / ("slip" + std::to_string(i) + ".zip"), zip);
        const TreeSnapshot before = snapshot(root_);
        Answer a = call("unCompressFile", {{"file", zip.string()}});
        EXPECT_EQ(a.msg(), std::string(E::Err_InvalidZipEntryPath) + ": " + bad) << bad;
        EXPECT_EQ(snapshot(root_), before) << bad << ": the refused archive wrote nothing";
        // From z, "../evil.txt" would land exactly here.
        EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
        fs::remove_all(root_ / "z");
    }
    fs::create_directories(root_ / "z");
    fs::rename(root_ / "archives" / "clean.zip", root_ / "z" / "clean.zip");
    Answer a = call("unCompressFile", {{"file", (root_ / "z" / "clean.zip").string()}});
    EXPECT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "z" / "good" / "one.txt"), "one");
    EXPECT_EQ(readFile(root_ / "z" / "two.txt"), "two");
    EXPECT_EQ(readFile(root_ / "z" / "after.txt"), "after");
    // This also holds when nothing exists at the path, so the next check is needed to show that
    // the entry was unpacked.
    EXPECT_FALSE(fs::is_symlink(root_ / "z" / "good" / "link")) << "an archive created a link";
    EXPECT_EQ(readFile(root_ / "z" / "good" / "link"), outside_.string());  // its text, as a plain file
}

TEST_F(SfmZip, UnpackNeverWritesThroughALinkNorOverTheArchive) {
    fs::create_directories(root_ / "z");
    fs::create_symlink(outside_, root_ / "z" / "through");
    const char* build = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr(sys.argv[2], 'overwritten')
)";
    const fs::path zip = root_ / "z" / "w.zip";
    runPython(build, {zip.string(), "through/secret.txt"});
    Answer a = call("unCompressFile", {{"file", zip.string()}});
    EXPECT_EQ(a.code(), 100);
    // Mode 'w' starts the archive anew, so w.zip now holds a single entry with its own name.
    // Unpacking that entry would overwrite the file being read.
    runPython(build, {zip.string(), "w.zip"});
    a = call("unCompressFile", {{"file", zip.string()}});
    EXPECT_EQ(a.msg(), std::string(E::Err_ZipEntryIsArchive) + ": w.zip");
    // A size above 0 shows that the archive was not cut to nothing before the refusal.
    EXPECT_GT(fs::file_size(zip), 0u);
}

TEST_F(SfmZip, UnpackRefusesEmptyFilesFoldersAndNonArchives) {
    writeFile(root_ / "empty.zip", "");
    writeFile(root_ / "text.zip", "this is no archive");
    // Empty, a folder, or no information to read: missing, below a missing folder or a file,
    // or through a link leading out of the root.
    for (const std::string name : {"empty.zip", "docs", "missing.zip", "gone/missing.zip", "docs/a.txt/x.zip", "file_out"})
        EXPECT_EQ(call("unCompressFile", {{"file", R + "/" + name}}).msg(), E::Err_InvalidZipFile) << name;
    // This file exists and is not empty, so it passes the checks that refuse the others and fails
    // only when read as a zip, with a different message.
    EXPECT_EQ(call("unCompressFile", {{"file", R + "/text.zip"}}).msg(), "Not a zip archive");
}

TEST_F(SfmZip, PackThenUnpackGivesTheSameFiles) {
    fs::create_directories(root_ / "tree" / "a" / "b");
    // A long run of one byte shrinks to very little, so unpacking must give out far more bytes
    // than it reads.
    writeFile(root_ / "tree" / "a" / "b" / "c.txt", std::string(100000, 'c'));
    writeFile(root_ / "tree" / "top.txt", "top");
    // Packing into a separate folder makes the unpacked copy land in pack/tree, so the checks
    // below cannot read the source files by mistake.
    fs::create_directories(root_ / "pack");
    ASSERT_TRUE(call("compressFile", {{"path", R + "/pack"}, {"files", {R + "/tree"}}}).ok());
    auto archives = archivesIn(root_ / "pack");
    ASSERT_EQ(archives.size(), 1u);
    Answer a = call("unCompressFile", {{"file", archives[0].string()}});
    ASSERT_TRUE(a.ok()) << a.msg();
    EXPECT_EQ(readFile(root_ / "pack" / "tree" / "a" / "b" / "c.txt"), std::string(100000, 'c'));
    EXPECT_EQ(readFile(root_ / "pack" / "tree" / "top.txt"), "top");
}

}  // namespace
}  // namespace sfmtest
