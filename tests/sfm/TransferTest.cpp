// Upload (join rules, folders made on the way, no part) and download (whole, ranges,
// conditional requests, the Content-Disposition forms, folders).
#include "api/serverFileManagement/Errors.h"
#include "sfm/SfmFixture.h"

namespace sfmtest {
namespace {

namespace E = serverFileManagement;

using SfmTransfer = SfmTest;

TEST_F(SfmTransfer, UploadJoinsTheRelativePathAsText) {
    struct Case { std::string uploadPath, filePath; fs::path expected; };
    // Each case names the upload folder, the relative path and the place where the content must
    // land: "./b/../c.txt" sent to "up" ends as up/c.txt.
    const std::vector<Case> cases{
        {R + "/up", "x/y/z.txt", root_ / "up" / "x" / "y" / "z.txt"},  // folders made on the way
        {R + "/up", "/a.txt", root_ / "up" / "a.txt"},                  // a leading "/" stays below
        {R + "/up", "./b/../c.txt", root_ / "up" / "c.txt"},
        {R + "/up", "back\\slash.txt", root_ / "up" / "back\\slash.txt"},  // "\" is a plain character
        {R + "/link_in", "d.txt", root_ / "docs" / "d.txt"},            // a link inside the root is followed
    };
    // The target is relative to the link's own folder, so it leads to root/docs and stays inside
    // the root, unlike the links made in SetUp.
    fs::create_symlink("docs", root_ / "link_in");
    for (const auto& c : cases) {
        // The content repeats the path, so a file that landed in another case's place would be
        // noticed.
        Answer a = upload(c.uploadPath, c.filePath, "content of " + c.filePath);
        ASSERT_TRUE(a.ok()) << c.filePath << ": " << a.msg();
        EXPECT_EQ(readFile(c.expected), "content of " + c.filePath);
    }
    // Above the roots, onto a folder, the root itself.
    EXPECT_EQ(upload(R + "/up", "../../x.txt", "x").msg(), E::Err_ServerFileManagement_InvalidPath);
    EXPECT_EQ(upload(R, "docs", "x").msg(), E::Err_SaveFile_TargetIsDirectory);
    // An empty relative path adds nothing to the upload folder, which leaves the root as the
    // target.
    EXPECT_EQ(upload(R, "", "x").msg(), E::Err_RootPathProtected);
    // An upload replaces an existing file, keeping its mode.
    fs::permissions(root_ / "docs" / "a.txt", static_cast<fs::perms>(0640));
    // A newly created file would get 0644 under the usual umask, so 0640 afterwards shows that the
    // old mode was carried over.
    ASSERT_TRUE(upload(R + "/docs", "a.txt", "replaced").ok());
    EXPECT_EQ(readFile(root_ / "docs" / "a.txt"), "replaced");
    EXPECT_EQ(fs::status(root_ / "docs" / "a.txt").permissions() & fs::perms::all, static_cast<fs::perms>(0640));
}

// The first request is a proper form with both path fields but no file; the second is not a form
// at all. Both must be refused with code 100, and the first must not leave an empty x.txt.
TEST_F(SfmTransfer, UploadWithoutAFilePart) {
    testsupport::MultipartBody form;
    form.field("upload_path", R).field("file_path", "x.txt");
    Answer a = parse(raw("POST", "/api/sfm/uploadFile", form.body(), {{"Content-Type", form.contentType()}}));
    EXPECT_EQ(a.code(), 100);
    EXPECT_EQ(a.msg(), "http: no such file");
    a = parse(raw("POST", "/api/sfm/uploadFile", "{}", {{"Content-Type", "application/json"}}));
    EXPECT_EQ(a.code(), 100);
    EXPECT_FALSE(fs::exists(root_ / "x.txt"));
}

TEST_F(SfmTransfer, DownloadWholeRangedAndConditional) {
    const std::string content = "0123456789abcdef";
    writeFile(root_ / "docs" / "d.txt", content);
    auto res = download(R + "/docs/d.txt");
    ASSERT_EQ(res.status, 200);
    EXPECT_EQ(res.body, content);
    EXPECT_EQ(res.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(res.header("Content-Disposition"), "attachment; filename=\"d.txt\"; filename*=UTF-8''d.txt");
    // Only the beginning is compared, so a charset may follow.
    EXPECT_EQ(res.header("Content-Type").rfind("text/plain", 0), 0u);
    // The server's own date is sent back below to get the 304; without one that case would test
    // nothing, hence the assertion.
    const std::string lastModified = res.header("Last-Modified");
    ASSERT_FALSE(lastModified.empty());

    struct Case { std::string header, value; int status; std::string body; };
    // The content is 16 bytes long. "bytes=2-5" includes both ends and gives four bytes,
    // "bytes=-3" means the last three, and a start at 100 lies past the end, hence 416. The date
    // from 2001 is older than the file, so the whole content is sent.
    const std::vector<Case> cases{
        {"Range", "bytes=2-5", 206, "2345"},
        {"Range", "bytes=-3", 206, "def"},
        {"Range", "bytes=100-200", 416, ""},
        {"If-Modified-Since", lastModified, 304, ""},
        {"If-Modified-Since", "Mon, 01 Jan 2001 00:00:00 GMT", 200, content},
    };
    for (const auto& c : cases) {
        auto r = download(R + "/docs/d.txt", {{c.header, c.value}});
        EXPECT_EQ(r.status, c.status) << c.header << ": " << c.value;
        // The body that comes with a 416 is left open.
        if (c.status != 416) {
            EXPECT_EQ(r.body, c.body) << c.header << ": " << c.value;
        }
    }
    EXPECT_EQ(download(R + "/docs/d.txt", {{"Range", "bytes=2-5"}}).header("Content-Range"), "bytes 2-5/16");
}

TEST_F(SfmTransfer, DownloadNamesAreEscapedAndFoldersRefused) {
    writeFile(root_ / "docs" / "say \"hi\"\r.txt", "x");
    writeFile(root_ / "docs" / "影片.mp4", "x");
    // The plain name has its quotes escaped with a backslash and loses the carriage return, while
    // the filename* form keeps every byte percent-encoded, the carriage return as %0D.
    EXPECT_EQ(download(R + "/docs/say \"hi\"\r.txt").header("Content-Disposition"),
              "attachment; filename=\"say \\\"hi\\\".txt\"; filename*=UTF-8''say%20%22hi%22%0D.txt");
    auto res = download(R + "/docs/影片.mp4");
    // The plain form carries the UTF-8 bytes as they are; the encoded form spells out three bytes
    // for each of the two characters.
    EXPECT_EQ(res.header("Content-Disposition"),
              "attachment; filename=\"影片.mp4\"; filename*=UTF-8''%E5%BD%B1%E7%89%87.mp4");
    EXPECT_EQ(res.header("Content-Type"), "video/mp4");

    Answer a = parse(download(R + "/docs"));
    EXPECT_EQ(a.msg(), E::Err_DownloadIsDirectory);
    // Here the filePath parameter is absent altogether.
    a = parse(raw("GET", "/api/sfm/downloadFile", "", {}));
    EXPECT_EQ(a.msg(), "path is empty");
    EXPECT_TRUE(a.data().is_null());
}

// A file that cannot be opened is answered as the file sender answers it; a path that is no
// file to download keeps the envelope.
TEST_F(SfmTransfer, DownloadThatCannotBeOpenedAnswersTheSendersStatus) {
    struct Case { std::string path; int status; std::string body; };
    // A missing file, a missing parent folder and a file used as a folder all give the same
    // plain-text 404, without a Content-Disposition.
    const std::vector<Case> cases{
        {R + "/docs/missing.txt", 404, "404 page not found"},
        {R + "/gone/a.txt", 404, "404 page not found"},
        {R + "/docs/a.txt/below", 404, "404 page not found"},
    };
    for (const auto& c : cases) {
        auto res = download(c.path);
        EXPECT_EQ(res.status, c.status) << c.path;
        EXPECT_EQ(res.body, c.body) << c.path;
        EXPECT_EQ(res.header("Content-Type"), "text/plain; charset=utf-8") << c.path;
        EXPECT_TRUE(res.header("Content-Disposition").empty()) << c.path;
    }
    // A folder, a path outside the root and a path through a link out of it are refused in the
    // JSON body: the HTTP status stays 200 and the code is 100.
    for (const std::string& p : {R + "/docs", (outside_ / "secret.txt").string(), R + "/link_out/secret.txt"}) {
        Answer a = parse(download(p));
        EXPECT_EQ(a.http, 200) << p;
        EXPECT_EQ(a.code(), 100) << p;
    }
}

}  // namespace
}  // namespace sfmtest
