/*
 * Checks that the bounded readers return the content of regular files within a folder and refuse
 * everything else. Each test gets a fresh tree with plain files, links that stay inside the folder
 * or lead out of it, a link to a device and a named pipe. Names are given either relative to a
 * folder or as a full path, where the file's own folder is the limit.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "utils/RegularFile.h"

namespace fs = std::filesystem;

namespace {

// A folder holding a video's neighbours, beside a secret that must stay out of reach.
class RegularFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/trovix-regular-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        top = tmpl;
        folder = top / "films";
        fs::create_directories(folder / "sub");
        write(top / "secret.txt", "secret");
        write(folder / "a.srt", "subtitle");
        write(folder / "sub" / "b.srt", "inner");
        // An absolute target is fine as long as it ends up inside the folder, so links can't be
        // refused merely for being absolute.
        fs::create_symlink(folder / "a.srt", folder / "inside-absolute.srt");
        fs::create_symlink("sub/b.srt", folder / "inside-relative.srt");
        fs::create_symlink(top / "secret.txt", folder / "outside-absolute.srt");
        fs::create_symlink("../secret.txt", folder / "outside-relative.srt");
        // Reading this device never reaches an end, so it has to be refused by its type.
        fs::create_symlink("/dev/zero", folder / "zero.srt");
        // The pipe has no writer, and an ordinary blocking open for reading would hang the test.
        ASSERT_EQ(::mkfifo((folder / "fifo.srt").c_str(), 0600), 0);
    }
    // remove_all deletes the links themselves and doesn't follow them, so their targets outside
    // the tree stay untouched.
    void TearDown() override { fs::remove_all(top); }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    fs::path top, folder;
};

TEST_F(RegularFile, ReadsRegularFilesInsideTheFolderOnly) {
    struct Case {
        const char* rel;
        const char* content;  // nullptr: refused
    };
    const Case cases[] = {
        {"a.srt", "subtitle"},
        {"sub/b.srt", "inner"},
        {"inside-absolute.srt", "subtitle"},
        {"inside-relative.srt", "inner"},
        {"outside-absolute.srt", nullptr},
        {"outside-relative.srt", nullptr},
        {"../secret.txt", nullptr},
        {"zero.srt", nullptr},
        {"fifo.srt", nullptr},  // refused at once: nothing blocks on the pipe
        {"sub", nullptr},
        {"missing.srt", nullptr},
    };
    for (const auto& c : cases) {
        // 1024 bytes is far more than the small texts need, so no refusal of those comes from
        // their size.
        auto read = utils::readRegularFileBeneath(folder.string(), c.rel, 1024);
        if (c.content) {
            ASSERT_TRUE(read) << c.rel << ": " << read.error().text();
            EXPECT_EQ(*read, c.content) << c.rel;
        } else {
            EXPECT_FALSE(read) << c.rel << " was read";
        }
    }
}

TEST_F(RegularFile, ByPathTheFileMustStayInItsOwnFolder) {
    EXPECT_EQ(*utils::readRegularFile((folder / "a.srt").string(), 1024), "subtitle");
    EXPECT_FALSE(utils::readRegularFile((folder / "outside-absolute.srt").string(), 1024));
    EXPECT_FALSE(utils::readRegularFile((folder / "fifo.srt").string(), 1024));
}

TEST_F(RegularFile, RefusesAFileLargerThanTheBound) {
    write(folder / "big.srt", std::string(5000, 'x'));
    // The bound is inclusive: 5000 bytes pass with a bound of 5000. With 4999 the call fails
    // rather than returning a shortened text.
    EXPECT_TRUE(utils::readRegularFileBeneath(folder.string(), "big.srt", 5000));
    EXPECT_FALSE(utils::readRegularFileBeneath(folder.string(), "big.srt", 4999));
}

}  // namespace
