// File answers: content types, byte ranges, conditional requests, HEAD and raw slices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "RawPeer.h"
#include "RunningServer.h"
#include "http/ContentType.h"
#include "http/HttpDate.h"
#include "support/HttpClient.h"

namespace {

namespace fs = std::filesystem;
using http::Context;

// Writes files of known content into a temporary directory, serves them from a real server on
// loopback and compares the answers with what was written. The fixture creates the files, then
// registers the routes, and starts the server last, because the handlers run on the server's side
// and read dir_. The tests act as clients on the server's port, so a request passes through
// router, handler and file sending before its status, headers and body are checked. The two tests
// at the end need no server and call the type and date functions directly.
void writeFile(const fs::path& p, const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a request can ask for it. Opening also truncates, so writing to an existing path
    // replaces its content.
    std::ofstream(p, std::ios::binary) << content;
}

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    // The letter depends on the offset, so a slice taken from the wrong place differs unless it is
    // off by a multiple of 26. Offset 900 gives 900 % 26 = 16, a 'q', and offset 990 gives 2, a
    // 'c'.
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

class FileServer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "trovix-files-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, hence a modifiable string and
        // data() instead of a literal.
        dir_ = ::mkdtemp(tmpl.data());
        writeFile(dir_ / "clip.mp4", pattern(1000));
        // This name and the next have no extension, so their types can come from the content
        // alone.
        writeFile(dir_ / "picture", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'));
        // The two leading spaces make the sniffer look past white space to find the brace.
        writeFile(dir_ / "data", "  {\"key\": [1, 2]}");
        writeFile(dir_ / "notes.unknownext", "just some words\n");
        writeFile(dir_ / "empty.txt", "");
        fs::create_directory(dir_ / "folder");
        // The file is created empty and then extended, and the part added by ftruncate reads as
        // zero bytes. LargeFilesAreStreamed relies on that for its last five bytes.
        int fd = ::open((dir_ / "big.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, kBig), 0);  // sparse: large without taking disk or memory
        ::close(fd);

        // The rest of the path is joined to dir_, which works while it has no leading slash: an
        // absolute right side would replace dir_. GET alone is registered, yet the HEAD cases
        // expect this route to answer them too.
        router_.handlePrefix("GET", "/files", [this](Context& c) { c.res.sendFile(dir_ / c.req.param("*")); });
        router_.handle("GET", "/typed", [this](Context& c) {
            c.res.setHeader("Content-Type", "application/x-custom");
            c.res.sendFile(dir_ / "clip.mp4");
        });
        // The tag is set before sendFile is called, so that If-None-Match has something to be
        // compared with.
        router_.handle("GET", "/tagged", [this](Context& c) {
            c.res.setHeader("ETag", "\"v1\"");
            c.res.sendFile(dir_ / "clip.mp4");
        });
        // Both a length and chunked framing are set here on purpose; the test expects the length
        // to be dropped. The range names its last byte inclusively, so 10-29 is 29 - 10 + 1 = 20
        // bytes, passed below as offset 10 and length 20.
        router_.handle("GET", "/slice", [this](Context& c) {
            c.res.setHeader("Content-Range", "bytes 10-29/1000");
            c.res.setHeader("Content-Length", "20");
            c.res.setHeader("Transfer-Encoding", "chunked");
            c.res.sendFileRange(206, dir_ / "clip.mp4", 10, 20);
        });
        start(httptest::RunningServer::quiet());
    }
    void start(http::ServerOptions options) {
        // The old server is stopped and its thread joined before the new one is built. The new one
        // listens on another free port, so clients must read port() after this call.
        server_.reset();
        server_ = std::make_unique<httptest::RunningServer>(router_, std::move(options));
    }
    // The server goes first, so that no handler opens a file while the directory is being removed.
    // gtest also calls this after a fatal failure in SetUp, when server_ may still be null and
    // reset() does nothing.
    void TearDown() override {
        server_.reset();
        fs::remove_all(dir_);
    }

    // 64 * 1048576 = 67108864 bytes, which still fits an int before it becomes an off_t.
    static constexpr off_t kBig = 64 << 20;
    fs::path dir_;
    http::Router router_;
    std::unique_ptr<httptest::RunningServer> server_;
};

// One keep-alive connection carries the whole table, so an answer with a wrong length also upsets
// the cases after it.
TEST_F(FileServer, WholeFileRangesAndFailures) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);
    const std::string content = pattern(1000);
    const std::string kUnsatisfiable = "416 Requested Range Not Satisfiable";
    // The date is taken from the server's own answer, so the conditional cases send back exactly
    // the text a client would have stored.
    const std::string lastModified = client.request("GET", "/files/clip.mp4").header("Last-Modified");
    // Must stop the test here: the next line dereferences the parsed date, which an empty header
    // would not give.
    ASSERT_FALSE(lastModified.empty());
    // 86400 seconds is one day, enough to be older than the file whatever the clock does within
    // the test.
    const std::string dayBefore = http::formatHttpDate(*http::parseHttpDate(lastModified) - 86400);

    // An empty contentRange means the answer must not carry that header; an empty body is expected
    // for HEAD, for 304 and for the empty file.
    struct Case {
        const char* name;
        const char* method;
        const char* target;
        http::Headers headers;
        int status;
        std::string body;
        const char* contentRange;
    };
    const Case cases[] = {
        {"whole", "GET", "/files/clip.mp4", {}, 200, content, ""},
        {"closed range", "GET", "/files/clip.mp4", {{"Range", "bytes=0-99"}}, 206, content.substr(0, 100), "bytes 0-99/1000"},
        {"open range", "GET", "/files/clip.mp4", {{"Range", "bytes=900-"}}, 206, content.substr(900), "bytes 900-999/1000"},
        {"suffix range", "GET", "/files/clip.mp4", {{"Range", "bytes=-10"}}, 206, content.substr(990), "bytes 990-999/1000"},
        {"end cut to size", "GET", "/files/clip.mp4", {{"Range", "bytes=990-5000"}}, 206, content.substr(990), "bytes 990-999/1000"},
        {"start beyond size", "GET", "/files/clip.mp4", {{"Range", "bytes=5000-"}}, 416, kUnsatisfiable, "bytes */1000"},
        {"end before start", "GET", "/files/clip.mp4", {{"Range", "bytes=500-100"}}, 416, kUnsatisfiable, "bytes */1000"},
        {"not a range", "GET", "/files/clip.mp4", {{"Range", "bytes=abc"}}, 416, kUnsatisfiable, "bytes */1000"},
        {"unknown unit", "GET", "/files/clip.mp4", {{"Range", "items=0-1"}}, 200, content, ""},
        {"several ranges", "GET", "/files/clip.mp4", {{"Range", "bytes=0-1,5-9"}}, 200, content, ""},
        {"not modified", "GET", "/files/clip.mp4", {{"If-Modified-Since", lastModified}}, 304, "", ""},
        {"modified since", "GET", "/files/clip.mp4", {{"If-Modified-Since", dayBefore}}, 200, content, ""},
        {"stale If-Range", "GET", "/files/clip.mp4", {{"Range", "bytes=0-9"}, {"If-Range", dayBefore}}, 200, content, ""},
        {"fresh If-Range", "GET", "/files/clip.mp4", {{"Range", "bytes=0-9"}, {"If-Range", lastModified}}, 206, content.substr(0, 10), "bytes 0-9/1000"},
        {"head", "HEAD", "/files/clip.mp4", {}, 200, "", ""},
        {"head range", "HEAD", "/files/clip.mp4", {{"Range", "bytes=0-99"}}, 206, "", "bytes 0-99/1000"},
        {"etag match", "GET", "/tagged", {{"If-None-Match", "W/\"v1\""}}, 304, "", ""},
        {"etag changed", "GET", "/tagged", {{"If-None-Match", "\"v0\""}}, 200, content, ""},
        {"empty file with range", "GET", "/files/empty.txt", {{"Range", "bytes=0-10"}}, 200, "", ""},
        {"missing", "GET", "/files/nothing.jpg", {}, 404, "404 page not found", ""},
        {"folder", "GET", "/files/folder", {}, 404, "404 page not found", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto res = client.request(c.method, c.target, "", c.headers);
        EXPECT_EQ(res.status, c.status);
        EXPECT_EQ(res.body, c.body);
        EXPECT_EQ(res.header("Content-Range"), c.contentRange);
        if (res.status == 200 || res.status == 206) {
            // HEAD sends no body but must announce the length GET would have: 100 for bytes 0-99,
            // 1000 for the whole clip. For GET the expected body gives the number.
            std::size_t expectedLength = std::string(c.method) == "HEAD"
                                             ? (res.status == 206 ? 100 : 1000)
                                             : c.body.size();
            EXPECT_EQ(res.header("Content-Length"), std::to_string(expectedLength));
            EXPECT_EQ(res.header("Accept-Ranges"), "bytes");
            EXPECT_EQ(res.header("Last-Modified"), lastModified);
        }
        // A 304 has no body, so headers that describe one must be absent.
        if (res.status == 304) {
            EXPECT_EQ(res.header("Content-Type"), "");
            EXPECT_EQ(res.header("Content-Length"), "");
        }
    }
}

TEST_F(FileServer, FilesOfAnySizeAndChangedFilesAreServedExactly) {
    testsupport::HttpClient client(server_->port());
    client.setKeepAlive(true);  // a wrong length would garble the answers that follow
    // Small files leave read whole with their head, larger ones with sendfile: sizes on both sides.
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                             std::size_t{65537}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string content = pattern(size);
        // The same path is rewritten in each round, so a size or content kept from the round
        // before would show.
        writeFile(dir_ / "sized.bin", content);
        auto whole = client.request("GET", "/files/sized.bin");
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.body, content);
        // Sizes 0 and 1 have no byte at offset 1, and for 0 the size - 1 below would wrap around
        // to a huge number.
        if (size < 2) continue;
        // The last byte has offset size - 1, so this asks for all but the first byte: for 65537
        // that is 1-65536, or 65536 bytes.
        auto part = client.request("GET", "/files/sized.bin", "", {{"Range", "bytes=1-" + std::to_string(size - 1)}});
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.body, content.substr(1));
    }

    // Nothing about a file is remembered between requests.
    const fs::path changing = dir_ / "changing.txt";
    std::string lastModified;
    for (auto [content, mtime] : {std::pair<std::string, std::time_t>{"first", 1600000000},
                                  std::pair<std::string, std::time_t>{"second!", 1700000000}}) {
        writeFile(changing, content);
        // The first entry is the access time, the second the modification time. Setting them by
        // hand keeps the two versions apart, since HTTP dates count whole seconds and both writes
        // can fall into the same one.
        const timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, changing.c_str(), times, 0), 0);
        // The second round sends the date of the first version. The file is newer by then, so a
        // 304 here would mean that the old time was still in use.
        auto res = client.request("GET", "/files/changing.txt", "", {{"If-Modified-Since", lastModified}});
        EXPECT_EQ(res.status, 200);
        EXPECT_EQ(res.body, content);
        EXPECT_EQ(res.header("Last-Modified"), http::formatHttpDate(mtime));
        lastModified = res.header("Last-Modified");
    }
}

TEST_F(FileServer, ContentTypeFromExtensionElseSniffed) {
    // The cases cover the order of choice: a type set by the handler, then the extension, then the
    // first bytes. An extension the server does not know falls through to the bytes as well.
    testsupport::HttpClient client(server_->port());
    const std::pair<const char*, const char*> cases[] = {
        {"/files/clip.mp4", "video/mp4"},
        {"/files/picture", "image/png"},
        {"/files/data", "application/json"},
        {"/files/notes.unknownext", "text/plain; charset=utf-8"},
        {"/typed", "application/x-custom"},  // a type set by the handler wins
    };
    for (const auto& [target, type] : cases) {
        SCOPED_TRACE(target);
        EXPECT_EQ(client.request("GET", target).header("Content-Type"), type);
    }
}

TEST_F(FileServer, RawSliceKeepsTheHandlersStatusAndGoesOutChunked) {
    testsupport::HttpClient client(server_->port());
    // The request carries no Range header, so the 206 can come only from the handler.
    auto res = client.request("GET", "/slice");
    EXPECT_EQ(res.status, 206);
    EXPECT_EQ(res.body, pattern(1000).substr(10, 20));
    EXPECT_EQ(res.header("Transfer-Encoding"), "chunked");
    EXPECT_EQ(res.header("Content-Length"), "");  // never both
    EXPECT_EQ(res.header("Content-Range"), "bytes 10-29/1000");
}

TEST_F(FileServer, LargeFilesAreStreamed) {
    testsupport::HttpClient client(server_->port());
    // Head and body are read separately, so the 64 MiB are counted piece by piece instead of being
    // gathered in one string.
    client.send("GET", "/files/big.bin");
    auto head = client.readHead();
    EXPECT_EQ(head.header("Content-Length"), std::to_string(kBig));
    std::size_t received = 0;
    for (std::string piece = client.readSome(); !piece.empty(); piece = client.readSome()) received += piece.size();
    EXPECT_EQ(received, static_cast<std::size_t>(kBig));

    // An open range starting five bytes before the end lies far beyond the first 64 MiB minus a
    // few bytes, so the offset must survive as a large number.
    auto tail = client.request("GET", "/files/big.bin", "", {{"Range", "bytes=" + std::to_string(kBig - 5) + "-"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, std::string(5, '\0'));
}

// Clients that leave in the middle of a large file, after half-closing or not: the server ends
// those answers and nothing else. This process does not ignore SIGPIPE, so one raised by a send to
// a client already gone would end it.
TEST_F(FileServer, ClientsLeavingMidFileRaiseNoSignal) {
    http::ServerOptions options = httptest::RunningServer::quiet();
    options.caps.perPeer = 1;  // a new connection from the address is served once the last is let go
    start(options);
    // With the default action a SIGPIPE ends the whole test program, so a stray signal cannot pass
    // unnoticed. The earlier handler is put back at the end.
    const auto previous = ::signal(SIGPIPE, SIG_DFL);
    // A connection from the LAN address whose answer to `target` has begun with 200: while the
    // server still holds the address's last connection it answers 503, and this tries again.
    const auto admitted = [&](const std::string& target) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            auto peer = std::make_unique<httptest::RawPeer>(server_->port(), "127.0.0.2");
            // Connection: close makes the server end the connection after the answer, which is
            // what readToEnd waits for below.
            peer->send("GET " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            const std::string head = peer->readHead();
            // After the deadline the last peer is returned even if it was refused, with a failed
            // expectation, so callers get a usable pointer and the loop ends.
            if (head.starts_with("HTTP/1.1 200") || std::chrono::steady_clock::now() > deadline) {
                EXPECT_TRUE(head.starts_with("HTTP/1.1 200")) << head;
                return peer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    struct Case {
        const char* name;
        bool halfClosed;        // the client sent a FIN after its request
        std::size_t readFirst;  // body bytes it reads before it closes
    };
    // 3 << 20 is 3145728 bytes of 67108864, so the server still has most of the file to send when
    // the client closes.
    const Case cases[] = {
        {"leaves after the head", false, 0},
        {"leaves mid-body", false, 3 << 20},
        {"half-closed, leaves after the head", true, 0},
        {"half-closed, leaves mid-body", true, 3 << 20},
    };
    // Whether a send meets the closed socket depends on timing, so the four ways of leaving are
    // repeated: 8 * 4 = 32 departures.
    for (int round = 0; round < 8; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // With one connection allowed per address, getting in also proves that the server
            // released the client before this one.
            auto peer = admitted("/files/big.bin");
            if (c.halfClosed) peer->halfClose();
            // A smaller count would mean that the server cut the answer while the client was still
            // reading.
            ASSERT_EQ(peer->skip(c.readFirst), c.readFirst);
        }  // leaves with bytes unread
    }
    // Once the server let go of the last of them, it answers whole.
    EXPECT_EQ(admitted("/files/clip.mp4")->readToEnd(), pattern(1000));
    ::signal(SIGPIPE, previous);
}

TEST(ContentType, SniffsCommonKinds) {
    // Strings with zero bytes inside are given a length, since construction from a plain literal
    // would stop at the first zero. The "[Script Info]" case shows that an opening bracket alone
    // does not make JSON.
    const std::pair<std::string, const char*> cases[] = {
        {std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
        {"GIF89a...", "image/gif"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
        {std::string("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24), "video/mp4"},
        {"\x1A\x45\xDF\xA3 matroska", "video/webm"},
        {"<!DOCTYPE html><html>", "text/html; charset=utf-8"},
        {"[{\"a\":1}]", "application/json"},
        {"[Script Info]\nTitle: x", "text/plain; charset=utf-8"},
        {"plain words", "text/plain; charset=utf-8"},
        {std::string("\x01\x02\x03 binary", 10), "application/octet-stream"},
    };
    for (const auto& [head, type] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(http::sniffContentType(head), type);
    }
    // The extension is matched without regard to case, and a name without one gives an empty
    // string, not a default type.
    EXPECT_EQ(http::contentTypeByExtension("a/B.JPG"), "image/jpeg");
    EXPECT_EQ(http::contentTypeByExtension("index.html"), "text/html; charset=utf-8");
    EXPECT_EQ(http::contentTypeByExtension("noext"), "");
}

TEST(HttpDate, ReadsTheThreeFormsAndWritesThePreferredOne) {
    // The three spellings below must all give this one number. The second has a two-digit year, 94
    // for 1994, and the third pads the day with a space.
    const std::time_t t = 784111777;  // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(http::formatHttpDate(t), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(http::parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), t);
    EXPECT_EQ(http::parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), t);
    EXPECT_EQ(http::parseHttpDate("Sun Nov  6 08:49:37 1994"), t);
    // Unreadable text gives nullopt, not an exception, and a zone other than GMT is refused
    // instead of being read as GMT.
    EXPECT_EQ(http::parseHttpDate("yesterday"), std::nullopt);
    EXPECT_EQ(http::parseHttpDate("Sun, 06 Nov 1994 08:49:37 PST"), std::nullopt);
}

}  // namespace
