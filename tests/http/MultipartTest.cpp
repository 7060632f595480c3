// Multipart form bodies: the streaming reader on its own, and uploads through the server.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>

#include "RunningServer.h"
#include "http/MultipartReader.h"
#include "support/HttpClient.h"

namespace {

namespace fs = std::filesystem;
using http::Context;

// Checks multipart parsing at two levels: a reader fed pieces directly, and a running server whose
// upload route hands the parsed parts to a handler. Each test owns a temporary directory, declared
// before the reader or server that writes into it, so that it is removed last. Small fields are
// compared in memory, while file parts are read back whole, in binary mode, from the path the part
// names. Failures are checked by their exact error text and by counting what is left in the
// directory.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The standard fixes the sequence of mt19937, so the same size and seed give the same bytes on
// each run. Each 32-bit output supplies one byte, its lowest.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// Owns a fresh directory for one test. Locals are destroyed in reverse order, so declare it before
// anything that keeps files in it: the destructor deletes the whole tree.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string that
        // ends with them. The pointer it returns points into that string, and path_ takes its own
        // copy before the string goes away.
        std::string pattern = (fs::temp_directory_path() / "trovix-http-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    // Counts direct children only; zero means that no temporary file was left behind.
    std::size_t entries() const { return std::distance(fs::directory_iterator(path_), fs::directory_iterator()); }

private:
    fs::path path_;
};

// Feeds one body in many different cuts and expects the same two parts each time, so every
// delimiter, header and line end gets divided between two feed calls at some point.
TEST(MultipartReader, ReadsTheSameWhereverTheBodyIsSplit) {
    TempDir tmp;
    // File content that looks like a delimiter but is not one.
    const std::string fileContent = "line1\r\n--BOUNDAR\r\n--BOUNDARYX is not it\r\n\r\nend";
    testsupport::MultipartBody form;
    form.field("file_path", "x/y/z.txt").file("file", "C:\\Users\\me\\photo.jpg", fileContent, "image/jpeg");
    // Text before the first delimiter and after the closing one is not part of any field and must
    // not show up in the results. The preamble ends with a line break because a delimiter has to
    // start a line.
    std::string body = "preamble\r\n" + form.body() + "epilogue";
    std::string boundary = *http::MultipartReader::boundaryOf(form.contentType());

    // Two pieces split at every place, then pieces of every size.
    std::vector<std::vector<std::string_view>> splits;
    // Both ends are included: a split at 0 or at body.size() makes one piece empty, so feeding
    // nothing must succeed too. The pieces are views into body, which must stay unchanged while
    // they are used.
    for (std::size_t split = 0; split <= body.size(); ++split)
        splits.push_back({std::string_view(body).substr(0, split), std::string_view(body).substr(split)});
    // Step 1 feeds byte by byte and the last step feeds the body whole. substr shortens the final
    // piece: 10 bytes in steps of 4 would give 4, 4 and 2.
    for (std::size_t step = 1; step <= body.size(); ++step) {
        splits.emplace_back();
        for (std::size_t at = 0; at < body.size(); at += step) splits.back().push_back(std::string_view(body).substr(at, step));
    }
    for (std::size_t i = 0; i < splits.size(); ++i) {
        // To decode a failing index: up to body.size() it is the split position, and above that
        // the piece size is the index minus body.size().
        SCOPED_TRACE(i);
        fs::path tempFile;
        {
            http::MultipartReader reader(boundary, tmp.path(), 1 << 20);
            for (std::string_view piece : splits[i]) ASSERT_TRUE(reader.feed(piece));
            ASSERT_TRUE(reader.finish()) << reader.error();
            const auto& parts = reader.parts();
            // An assertion that ends the test, because the checks below index both parts.
            ASSERT_EQ(parts.size(), 2u);
            EXPECT_EQ(parts[0].name, "file_path");
            EXPECT_EQ(parts[0].value, "x/y/z.txt");
            EXPECT_TRUE(parts[0].tempFile.empty());
            EXPECT_EQ(parts[1].name, "file");
            EXPECT_EQ(parts[1].fileName, "photo.jpg");  // the client's folders are dropped
            EXPECT_EQ(parts[1].contentType, "image/jpeg");
            EXPECT_EQ(parts[1].size, fileContent.size());
            EXPECT_EQ(readFile(parts[1].tempFile), fileContent);
            // Copied out because the part belongs to the reader, which is destroyed at the end of
            // this block.
            tempFile = parts[1].tempFile;
        }
        EXPECT_FALSE(fs::exists(tempFile));  // removed with the reader
    }
}

TEST(MultipartReader, ReportsMalformedAndOversizedBodies) {
    TempDir tmp;
    testsupport::MultipartBody form;
    form.field("a", std::string(100, 'x'));
    std::string complete = form.body();
    std::string boundary = *http::MultipartReader::boundaryOf(form.contentType());
    struct Case {
        std::string body;
        std::size_t fieldLimit;
        std::string error;
    };
    // The third row sets a limit of 50 against a field value of 100 bytes; the others allow 1000,
    // so that their own error is the one reported.
    const Case cases[] = {
        {complete.substr(0, complete.size() - 8), 1000, "multipart: unexpected end of body"},
        {"no delimiter at all", 1000, "multipart: unexpected end of body"},
        {complete, 50, "multipart: message too large"},
        {"--" + boundary + "junk\r\n", 1000, "multipart: malformed boundary line"},
        {"--" + boundary + "\r\nNo colon here\r\n\r\nv\r\n--" + boundary + "--", 1000, "multipart: malformed part header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        http::MultipartReader reader(boundary, tmp.path(), c.fieldLimit);
        // finish runs only if feed accepted everything. A body that merely stops early is known to
        // be incomplete only at finish, so the error may come from either call.
        bool ok = reader.feed(c.body) && reader.finish();
        EXPECT_FALSE(ok);
        EXPECT_EQ(reader.error(), c.error);
    }
    EXPECT_EQ(tmp.entries(), 0u);
}

// The media type is matched in any letter case, other parameters may come before the boundary, and
// quotes around it are removed, which lets it contain a blank.
TEST(MultipartReader, FindsTheBoundaryAndExtendedFileNames) {
    EXPECT_EQ(http::MultipartReader::boundaryOf("multipart/form-data; boundary=abc"), "abc");
    EXPECT_EQ(http::MultipartReader::boundaryOf("Multipart/Form-Data; charset=utf-8; boundary=\"a b:c\""), "a b:c");
    EXPECT_EQ(http::MultipartReader::boundaryOf("multipart/form-data"), std::nullopt);
    EXPECT_EQ(http::MultipartReader::boundaryOf("application/json"), std::nullopt);
    // RFC 2046 allows a boundary of at most 70 characters, so 71 counts as having none.
    EXPECT_EQ(http::MultipartReader::boundaryOf("multipart/form-data; boundary=" + std::string(71, 'b')), std::nullopt);

    TempDir tmp;
    http::MultipartReader reader("B", tmp.path(), 100);
    // With both forms present the extended name wins over "plain.txt". Its percent escapes decode
    // to UTF-8 bytes: %C3%AF becomes the two bytes C3 AF, and %20 a blank.
    std::string body = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"plain.txt\"; "
                       "filename*=UTF-8''na%C3%AFve%20%E4%B8%AD.txt\r\n\r\ncontent\r\n--B--\r\n";
    ASSERT_TRUE(reader.feed(body) && reader.finish()) << reader.error();
    ASSERT_EQ(reader.parts().size(), 1u);
    EXPECT_EQ(reader.parts()[0].fileName, "na\xC3\xAFve \xE4\xB8\xAD.txt");
}

TEST(MultipartUpload, LargeFileGoesToATemporaryFileRemovedAfterTheRequest) {
    TempDir tmp;
    const std::string content = randomBytes(6 << 20, 7);
    fs::path seenTempFile;
    std::string seenError = "not called";
    http::Router router;
    // The handler writes to locals of this test by reference. They are declared before the server,
    // so they outlive it.
    router.handle("POST", "/upload", [&](Context& c) {
        seenError = c.req.formError;
        const http::FormPart* file = c.req.formPart("file");
        const http::FormPart* path = c.req.formPart("file_path");
        if (!file || !path) {
            c.res.text(400, "text/plain", "missing part");
            return;
        }
        seenTempFile = file->tempFile;
        // The contents have to be compared here, inside the handler, because the file is gone once
        // the request is over.
        bool same = file->size == content.size() && readFile(file->tempFile) == content;
        c.res.text(200, "text/plain", path->value + (same ? " same" : " different"));
    }, http::RouteOptions::uploads(64 << 20));
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.tempDir = tmp.path().string();
    options.maxBodyBytes = 1024;  // bounds the plain fields only; files are not held in memory
    httptest::RunningServer server(router, options);

    testsupport::MultipartBody form;
    form.field("file_path", "sub/movie.bin").file("file", "movie.bin", content);
    testsupport::HttpClient client(server.port());
    auto res = client.request("POST", "/upload", form.body(), {{"Content-Type", form.contentType()}});
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "sub/movie.bin same");
    EXPECT_EQ(seenError, "");
    EXPECT_EQ(seenTempFile.parent_path(), tmp.path());
    // The answer can arrive before the server has removed the file, so this polls for up to about
    // a second (100 waits of 10 ms) instead of checking once.
    for (int i = 0; i < 100 && fs::exists(seenTempFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(fs::exists(seenTempFile));
}

// A broken form is not refused by the server itself: the handler still runs, sees no parts and a
// filled formError, and chooses the status, here 200.
TEST(MultipartUpload, MalformedBodyReachesTheHandlerAsFormError) {
    TempDir tmp;
    http::Router router;
    router.handle("POST", "/upload", [](Context& c) {
        c.res.text(200, "text/plain", std::to_string(c.req.formParts.size()) + ":" + c.req.formError);
    }, http::RouteOptions::uploads(1 << 20));
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.tempDir = tmp.path().string();
    httptest::RunningServer server(router, options);

    testsupport::MultipartBody form;
    form.file("file", "a.bin", "some bytes");
    // The shortened text is sent as the complete request body, so only the multipart layer finds
    // something missing.
    std::string cut = form.body().substr(0, 60);
    testsupport::HttpClient client(server.port());
    auto res = client.request("POST", "/upload", cut, {{"Content-Type", form.contentType()}});
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, "0:multipart: unexpected end of body");
    EXPECT_EQ(tmp.entries(), 0u);
}

}  // namespace
